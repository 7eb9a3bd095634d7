#pragma once
// The run settings filled from the command line. The loop parameters travel as one argument to
// the output loop; the process-wide settings are read directly by the parts that need them.
// All are written only while the command line is scanned, before any other thread exists.
#include <cstdint>
#include <vector>

#include "base/language_code.h"

inline constexpr int kMaxStreams = 10;
inline constexpr int kDefaultStreamPort = 31338;
inline constexpr int kDefaultUdpPort = 30000;
inline constexpr int kLowestUdpPort = 1024;  // a UDP port below this selects TCP delivery
inline constexpr int kDefaultMaxSeconds = 24 * 60 * 60;
inline constexpr int64_t kDefaultMaxFileBytes = 0x3FFFFFFF;
inline constexpr int64_t kNoBreakFileBytes = int64_t{1} << 40;
inline constexpr int64_t kBytesPerMegabyte = 1048576;
inline constexpr int64_t kFileSizeMargin = 3 * kBytesPerMegabyte;  // room for the packs up to the next sequence header
inline constexpr int kMinFileMegabytes = 5;
inline constexpr int kBasenameCapacity = 256;
inline constexpr int kMaxBasenameLength = 229;
inline constexpr int kExtensionCapacity = 20;
inline constexpr int kMaxExtensionLength = 19;
inline constexpr int kDvdMaxAudioStreams = 8;  // DVD-Video allows no more
extern const char* const kDefaultHostName;
inline constexpr char kDefaultBasename[] = "vts_01_";  // the first value of output_basename

struct loop_parameters {
  int pid_list[kMaxStreams] = {};
  int pid_count = 0;
  language_code pid_language[kMaxStreams] = {};  // "-p 200:deu": ISO 639-2; empty where none was given
  std::vector<int> pid_pages[kMaxStreams];  // "-p 203/888": the teletext pages chosen; empty: every subtitle page
  const char* host_name = kDefaultHostName;
  int stream_port = kDefaultStreamPort;
  int udp_port = 0;  // 0: TCP delivery; otherwise stream i comes as datagrams to udp_port + i
  bool log_input = false;
  bool debug_output = false;
  int64_t max_file_bytes = kDefaultMaxFileBytes;
  bool quiet = false;
  int max_seconds = kDefaultMaxSeconds;
  bool dvd_video = false;  // "-dvd": a navigation pack opens every group of pictures
  int retry_minutes = 0;   // "-retry": how long a lost receiver is connected again; 0: a loss ends the run
  int chapter_minutes = 5;  // "-chapters": the DVD project file's chapter interval; 0: at file starts only
  const char* status_path = nullptr;  // "-status": where the state of the recording is kept; nullptr: nowhere
};

enum output_mode_kind : int32_t { output_mux = 0, output_pes = 1, output_raw = 2 };

extern char output_basename[kBasenameCapacity];
extern char output_extension[kExtensionCapacity];
extern bool realtime_read;
extern bool no_stop_sectionsd;
extern bool core_on_fatal;
extern bool loop_files;
extern bool audio_pids_only;  // "-raw": every PID is an audio stream, which a wrong one is told
