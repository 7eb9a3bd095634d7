#pragma once
// The one line at the orderly end of a recording (shown with "-q" too): how long it ran, what it
// wrote, and what each stream delivered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CStream;

struct stream_summary {
  int stream_id = 0;
  int pid = 0;
  int64_t bytes_received = 0;
  int64_t datagrams_lost = -1;  // -1: not received as datagrams
  std::string_view language;     // ISO 639-2 as the command line gave it; "" when none was
  const char* kind = nullptr;    // subtitles: "DVB subtitles", "teletext"; audio and video go unnamed
};

struct recording_summary {
  unsigned seconds = 0;
  bool to_standard_output = false;
  int files = 0;
  int64_t bytes_written = 0;
  std::vector<stream_summary> streams;
  int gaps = -1;  // "-retry": times the receiver was lost and recording went on; -1 without it
  std::vector<int> silent_pids;  // "-retry": PIDs left out because they delivered nothing
};

// What one channel delivered, its stream written as stream_id; udp: it was received as datagrams,
// so its loss is counted.
stream_summary summarize_stream(const CStream& channel, uint8_t stream_id, int pid, bool udp);

// "recorded 001:05: 2 files, 15925248 bytes written; 0xe0 PID 0x1ff 14123456 bytes received;
//  0xc0 PID 0x200 (deu) 1801312 bytes received; ...", ending in "; PID 0x2ff delivered nothing"
//  for each PID left out.
std::string format_recording_summary(const recording_summary& summary);
