#pragma once
// The status an orderly end gives, so that a timer or a service manager sees what was recorded:
// 0 only when every stream asked for is in the files.
inline constexpr int kStatusComplete = 0;
inline constexpr int kStatusFailed = 1;       // also every fatal end
inline constexpr int kStatusIncomplete = 2;   // recorded, but a PID delivered nothing all run

struct recording_outcome {
  bool written = false;    // a file (or standard output) got at least one pack or packet
  bool user_stop = false;  // SIGINT or SIGTERM, not the time limit
  bool pid_left_out = false;
};

// Nothing written is a failure, unless the user stopped the run before its first pack.
int recording_exit_status(const recording_outcome& outcome);
