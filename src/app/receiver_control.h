#pragma once
// Stops the receiver's section daemon for the recording and starts it again afterwards, through
// its HTTP control interface. Each call sends the next request of the pair.
inline constexpr int kControlPort = 80;

extern bool sectionsd_stopped;

// The opening call ends the process when the receiver cannot be found or reached (status 1), or
// when a stop is requested while it waits for the connection (status 0: nothing was recorded).
// The closing call reports such a failure and returns, so the recording keeps its status.
void control_sectionsd(const char* host_name);

// After the receiver came back from a drop (it may have started its section daemon again): the
// stop request once more, between the two of the pair; a failure is reported only.
void stop_sectionsd_again(const char* host_name);
