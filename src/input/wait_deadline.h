#pragma once
// Every wait for stream data or list space uses the same deadline: the calendar time in whole
// seconds plus three, so a single wait lasts between two and three seconds.
#include <chrono>

inline std::chrono::system_clock::time_point wait_deadline() {
  using namespace std::chrono;
  return time_point_cast<seconds>(system_clock::now()) + seconds(3);
}
