#pragma once
// The connection to the receiver's streaming service for one PID.
#include <netinet/in.h>

class stream_context;

// Connects to the streaming port, sends the request line for the PID and returns the TCP socket.
// With a UDP port above 1023 it first binds a UDP socket to that port (stored in udp_socket) and
// asks for datagram delivery; otherwise udp_socket becomes 0. receiver is set to the address the
// connection went to, the only sender whose datagrams are accepted. context names the stream in
// the line printed before a failure, and keeps a failed bind.
int connect_stream(const char* host_name, int stream_port, int pid, int udp_port, int* udp_socket,
                   in_addr* receiver, stream_context& context);

bool uses_udp_delivery(int udp_port);

// The request line, as sent (exposed for tests).
int format_stream_request(char* text, int capacity, int pid, int udp_port);
