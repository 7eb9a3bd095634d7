#pragma once
// Finding and reaching the receiver: shared by the streaming connections and the control requests.
// Every failure first prints a line of context (who was to be reached, and the system's reason).
#include <netinet/in.h>

#include <cstddef>

// How long a connection attempt may wait for the receiver's answer: on a local network it comes
// in milliseconds, and a port that drops connection attempts must not hold the run for minutes.
inline constexpr int kConnectTimeoutMilliseconds = 3000;

inline constexpr const char* kLookupFailedMessage = "unable to lookup hostname";
inline constexpr const char* kConnectFailedMessage = "error to connect to socket";

// First IPv4 address of the host, into address; false (after the context line) when the look-up
// gives nothing or 0.0.0.0.
bool find_receiver_address(const char* host_name, in_addr& address);

// As find_receiver_address; a failure ends the process with "unable to lookup hostname", or with
// "-retry" is a loss of the stream.
in_addr lookup_receiver_address(const char* host_name);

enum class connect_result { connected, failed, stopped };

// A connected TCP socket in socket (blocking, as connect leaves it). who names the other end in the
// context line of a failure. A stop request ends the wait at once when stoppable is set.
connect_result open_receiver_connection(in_addr address, int port, const char* who, bool stoppable, int& socket);

// A connected TCP socket; on failure (refused, no answer within the time-out) the socket is closed
// and the process ends with "error to connect to socket".
int connect_to_receiver(in_addr address, int port, const char* who);

// Writes all of a request, retrying short and interrupted writes; the result is not needed.
void send_request(int socket, const char* request, size_t length);
