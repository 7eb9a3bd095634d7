#pragma once
// Stops the receiver's section daemon for the recording and starts it again afterwards, through
// its HTTP control interface. Each call sends the next request of the pair.
inline constexpr int kControlPort = 80;

extern bool sectionsd_stopped;

void control_sectionsd(const char* host_name);
