#pragma once
// Stops the receiver's section daemon for the recording and starts it again afterwards, through
// its HTTP control interface. Each call sends the next request of the pair.
#include <atomic>

inline constexpr int kControlPort = 80;

// Set while the receiver's section daemon is stopped by this run.
extern std::atomic<bool> sectionsd_stopped;

// The opening call ends the process when the receiver cannot be found or reached (status 1), or
// when a stop is requested while it waits for the connection (status 0: nothing was recorded).
// The closing call reports such a failure and returns, so the recording keeps its status.
void control_sectionsd(const char* host_name);

enum class control_answer { sent, failed, stopped };

// The opening request for "-retry", which waits for a control interface that is not there yet:
// a failure (message: "unable to lookup hostname" or "error to connect to socket") leaves its
// line of context with the calling thread, and a stop while it waits answers stopped; neither
// ends the process. With "-nos": sent, and nothing happens.
control_answer try_stopping_sectionsd(const char* host_name, const char** message);

// After the receiver came back from a drop (it may have started its section daemon again): the
// stop request once more, between the two of the pair; a failure is reported only.
void stop_sectionsd_again(const char* host_name);

// On the way to a fatal end, from any thread: the start request if this run stopped the section
// daemon. A failure is one line ("section daemon not started again: " and why); never ends the
// process.
void start_sectionsd_before_fatal_end(const char* host_name);
