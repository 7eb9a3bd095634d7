#pragma once
// Finding and reaching the receiver: shared by the streaming connections and the control requests.
#include <netinet/in.h>

// First IPv4 address of the host; ends the process with "unable to lookup hostname" when the
// look-up gives nothing or 0.0.0.0.
in_addr lookup_receiver_address(const char* host_name);

// A connected TCP socket; on failure the socket is closed and the process ends with
// "error to connect to socket".
int connect_to_receiver(in_addr address, int port);

// Writes all of a request, retrying short and interrupted writes; the result is not needed.
void send_request(int socket, const char* request, size_t length);
