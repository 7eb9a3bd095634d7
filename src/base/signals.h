#pragma once
// Stop and next-file requests. Signal handlers only set these flags; the running output loop
// decides where in the stream it honours them.
#include <atomic>
#include <cstdint>

using request_flag = std::atomic<uint8_t>;
static_assert(request_flag::is_always_lock_free, "request flags are set from a signal handler");

extern request_flag stop_requested;
extern request_flag next_file_requested;
// Set with stop_requested by SIGINT and SIGTERM only: a stop the user asked for, which ends a run
// that recorded nothing with status 0 (the time limit ending such a run is a failure).
extern request_flag user_stop_requested;

void on_signal(int signal_number);
void install_signal_handlers();
