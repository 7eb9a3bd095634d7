#pragma once
// "-status FILE": the state of the recording as one JSON object, for a monitoring script, a status
// bar or a web page. The file is rewritten as a whole (a temporary file in the same directory,
// renamed over it), so a reader sees the previous object or the next one, never a mix:
//   {"state":"recording","process_id":4711,"time":1766732400,"elapsed":754,"seconds_left":null,
//    "file":"vts_01_2.vob","files":2,"bytes_written":1187354624,"gaps":null,"streams":[{"pid":511,
//    "stream_id":224,"kbit_s":5623,"bytes_received":1121015300,"datagrams_lost":null,
//    "language":null}],
//    "silent_pids":[],"last_message":null,"exit_status":null}
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

enum class recording_state { starting, recording, waiting_for_receiver, ended };

struct stream_status {
  int pid = 0;
  int stream_id = 0;  // 0 until the stream's first packet told it
  int kbit_per_second = 0;
  int64_t bytes_received = 0;
  int64_t datagrams_lost = -1;  // -1: received over TCP
  std::string language;         // ISO 639-2 from the command line; "" when none was given
};

struct status_report {
  recording_state state = recording_state::starting;
  long process_id = 0;
  std::time_t time = 0;  // when the report was made, seconds since 1970
  unsigned elapsed_seconds = 0;
  int time_limit = -1;    // seconds of "-m", -1 without it
  int seconds_left = -1;  // of the time limit: filled in with the elapsed time
  std::string file;       // the latest file opened, "-" for standard output, "" before the first
  int files = 0;
  int64_t bytes_written = 0;
  int gaps = -1;  // "-retry": the receiver lost and recording went on again; -1 without it
  std::vector<stream_status> streams;
  std::vector<int> silent_pids;  // "-retry": PIDs the recording goes on without (they delivered nothing)
  std::string last_message;  // the last warning or error line, "" when there was none
  int exit_status = -1;      // once ended
};

// The object, on one line with a line end.
std::string format_status_json(const status_report& report);

// text as a JSON string with its quotes: '"', '\' and control characters escaped; bytes that are
// not UTF-8 (a file name in another encoding) become U+FFFD.
std::string json_string(std::string_view text);

namespace status_file {
// The file to write; from the command line, before any other thread exists.
void use(const char* path);
bool in_use();

// The recording begins (run_start: the calendar time its elapsed time counts from): writes first
// as the "starting" report, and from then on a fatal end writes the "ended" one with the fatal message
// and status 1. A file that cannot be written now ends the run before anything is connected.
void start(std::time_t run_start, status_report first);

// Writes report after filling in the process id, the time, the elapsed time and the last
// message. A failure to write is reported once, and the recording goes on. Main thread.
void update(status_report report);

// The last report with another state and the time, elapsed time and last message of now: while
// no channel is open (waiting for the receiver: as often as may be, it writes once a second), and
// at the end. After "ended", nothing is written any more. Safe from any thread.
void refresh(recording_state state, int exit_status = -1);

// The mode that replace_file gives its files, as for any new file (0666 less the umask); from the
// command line or the session's start, before any other thread exists (use does it too).
void learn_file_mode();

// Atomically replaces the file at path with text; false, errno set, when that failed.
bool replace_file(const char* path, const std::string& text);
}  // namespace status_file
