#include "app/status_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/status_line.h"

namespace {
constexpr int kNumberCapacity = 32;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr mode_t kFileMode = 0666;                           // less the umask, as for any new file
// Room kept from the start for the last object, far more than ten streams, the longest file name
// and a message take.
constexpr off_t kReservedBytes = 64 * 1024;

const char* state_name(recording_state state) {
  switch (state) {
    case recording_state::starting:
      return "starting";
    case recording_state::recording:
      return "recording";
    case recording_state::waiting_for_receiver:
      return "waiting for the receiver";
    case recording_state::ended:
      return "ended";
  }
  return "ended";
}

// The length of the UTF-8 sequence that begins text (RFC 3629: no overlong forms, no surrogates,
// nothing beyond U+10FFFF), 0 when it is not one.
size_t utf8_sequence_length(std::string_view text) {
  // text must not be empty, as its first byte is read before the size is checked; json_string
  // passes only non-empty remainders.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  // Four lead bytes narrow this range. After 0xE0 the second byte starts at 0xA0, as E0 80 80
  // would be an overlong form; after 0xED it ends at 0x9F, as ED A0 80 would be the surrogate
  // U+D800.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test comes first, so a sequence cut off at the end of text gives 0 without a read
  // past it.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void append_number(std::string& out, int64_t value) {
  char text[kNumberCapacity];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  out += text;
}

// A number, or null for the value that stands for "none".
void append_number_or_null(std::string& out, int64_t value, int64_t none) {
  if (value == none) {
    out += "null";
  } else {
    append_number(out, value);
  }
}

void append_string_or_null(std::string& out, const std::string& text) {
  out += text.empty() ? std::string("null") : json_string(text);
}

void append_stream(std::string& out, const stream_status& stream) {
  out += "{\"pid\":";
  append_number(out, stream.pid);
  out += ",\"stream_id\":";
  append_number(out, stream.stream_id);
  out += ",\"kbit_s\":";
  append_number(out, stream.kbit_per_second);
  out += ",\"bytes_received\":";
  append_number(out, stream.bytes_received);
  out += ",\"datagrams_lost\":";
  append_number_or_null(out, stream.datagrams_lost, -1);
  out += ",\"language\":";
  append_string_or_null(out, stream.language);
  out += "}";
}

// write may take only part of the text, so each round goes on from done. An interrupted call is
// repeated; a result of 0 counts as failure, so the loop cannot spin without progress.
bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file's state, shared by the main thread and whichever thread ends the process.
struct status_board {
  std::mutex lock;
  const char* path = nullptr;
  mode_t mode = kFileMode;
  std::time_t run_start = 0;
  status_report last;
  bool ended = false;
  bool failure_reported = false;
  int reserve = -1;  // an unnamed file in FILE's folder whose blocks wait for the last object
};

status_board& board() {
  static status_board* shared = new status_board;  // never destroyed: a fatal end may come late
  return *shared;
}

void fill_common(status_report& report, std::time_t run_start, std::string last_message) {
  report.process_id = static_cast<long>(getpid());
  report.time = std::time(nullptr);
  // A clock set back to before the start gives 0 instead of a huge unsigned number.
  report.elapsed_seconds = report.time > run_start ? static_cast<unsigned>(report.time - run_start) : 0;
  if (report.time_limit >= 0) {
    const auto elapsed = static_cast<int64_t>(report.elapsed_seconds);
    // With a limit of 3600 and 754 seconds elapsed, 2846 are left; past the limit it stays at 0.
    // Without a limit seconds_left is not touched, and its default of -1 is written as null.
    report.seconds_left = elapsed < report.time_limit ? static_cast<int>(report.time_limit - elapsed) : 0;
  }
  report.last_message = std::move(last_message);
}

std::string folder_of(const char* path) {
  const std::string text(path);
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : text.substr(0, slash);
}

// An unnamed file with the reserved blocks, on FILE's file system: a disk that fills up during the
// recording still has room for the last object. -1 where the file system has no unnamed files.
int make_reserve(const char* path, mode_t mode) {
  const int fd = open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (posix_fallocate(fd, 0, kReservedBytes) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The last object into the reserved blocks, then given FILE's name: atomic like every other
// write, and it needs no free block.
bool write_into_reserve(int reserve, const char* path, mode_t mode, const std::string& text) {
  if (reserve < 0 || static_cast<off_t>(text.size()) > kReservedBytes) return false;
  if (pwrite(reserve, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return false;
  if (ftruncate(reserve, static_cast<off_t>(text.size())) != 0 || fchmod(reserve, mode) != 0) return false;
  const std::string named = std::string(path) + "." + std::to_string(getpid()) + ".end";
  const std::string handle = "/proc/self/fd/" + std::to_string(reserve);
  if (linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  if (std::rename(named.c_str(), path) == 0) return true;
  (void)unlink(named.c_str());
  return false;
}

// The last object over FILE itself, when its folder no longer takes new names (its permissions
// changed): not atomic, but the alternative is a state that is no longer true.
bool overwrite_in_place(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
                       ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  return close(fd) == 0 && written;
}

// The last object, whatever became of FILE's disk or folder; errno of the first failure, else 0.
int write_last(status_board& b, const std::string& text) {
  if (status_file::replace_file(b.path, text)) return 0;
  const int error = errno;
  if (write_into_reserve(b.reserve, b.path, b.mode, text) || overwrite_in_place(b.path, text)) return 0;
  return error;
}

// Writes report unless the end was written already; the errno of a failure to write, else 0.
int publish(status_report report) {
  status_board& b = board();
  const std::string last_message = last_message_line();  // before the lock: it takes the console's
  std::lock_guard guard(b.lock);
  if (b.ended) return 0;
  fill_common(report, b.run_start, last_message);
  b.ended = report.state == recording_state::ended;
  const std::string text = format_status_json(report);
  const int error = b.ended ? write_last(b, text) : (status_file::replace_file(b.path, text) ? 0 : errno);
  if (b.ended && b.reserve >= 0) {
    close(b.reserve);  // its blocks go back to the file system
    b.reserve = -1;
  }
  b.last = std::move(report);
  return error;
}

void write_at_fatal_end(const char*) {
  // With "-core" the process ends by a signal, not with status 1.
  status_file::refresh(recording_state::ended, core_on_fatal ? -1 : 1);
}
}  // namespace

// Works through text by whole UTF-8 sequences, so a valid character is copied unchanged. A byte
// that begins no valid sequence is replaced alone and the scan resumes at the next one: E9
// followed by 't' becomes U+FFFD and then 't'.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < kFirstPrintable) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (const size_t length = utf8_sequence_length(text.substr(i)); length > 0) {
      out.append(text.data() + i, length);
      i += length;
      // i already stands behind the sequence; the increment below is for the branches that consume
      // one byte.
      continue;
    } else {
      out += kReplacementCharacter;
    }
    ++i;
  }
  return out + "\"";
}

std::string format_status_json(const status_report& r) {
  std::string out = "{\"state\":" + json_string(state_name(r.state));
  out += ",\"process_id\":";
  append_number(out, r.process_id);
  out += ",\"time\":";
  append_number(out, static_cast<int64_t>(r.time));
  out += ",\"elapsed\":";
  append_number(out, r.elapsed_seconds);
  out += ",\"seconds_left\":";
  append_number_or_null(out, r.seconds_left, -1);
  out += ",\"file\":";
  append_string_or_null(out, r.file);
  out += ",\"files\":";
  append_number(out, r.files);
  out += ",\"bytes_written\":";
  append_number(out, r.bytes_written);
  out += ",\"gaps\":";
  append_number_or_null(out, r.gaps, -1);
  out += ",\"streams\":[";
  for (size_t i = 0; i < r.streams.size(); ++i) {
    if (i > 0) out += ",";
    append_stream(out, r.streams[i]);
  }
  out += "],\"silent_pids\":[";
  for (size_t i = 0; i < r.silent_pids.size(); ++i) {
    if (i > 0) out += ",";
    append_number(out, r.silent_pids[i]);
  }
  out += "],\"last_message\":";
  append_string_or_null(out, r.last_message);
  out += ",\"exit_status\":";
  append_number_or_null(out, r.exit_status, -1);
  return out + "}\n";
}

namespace status_file {
void use(const char* path) {
  board().path = path;
  learn_file_mode();
}

void learn_file_mode() {
  const mode_t mask = umask(0);  // read back at once; no other thread exists yet
  umask(mask);
  board().mode = kFileMode & ~mask;
}

bool in_use() { return board().path != nullptr; }

void start(std::time_t run_start, status_report first) {
  if (!in_use()) return;
  board().run_start = run_start;
  first.state = recording_state::starting;
  if (const int error = publish(std::move(first)); error != 0) {
    fatal_errorf("cannot write status file %s: %s", board().path, std::strerror(error));
  }
  {
    std::lock_guard guard(board().lock);
    board().reserve = make_reserve(board().path, board().mode);
  }
  observe_fatal_end(write_at_fatal_end);
}

void update(status_report report) {
  if (!in_use()) return;
  const bool last = report.state == recording_state::ended;
  const int error = publish(std::move(report));
  if (error == 0) return;
  status_board& b = board();
  bool first_failure;
  {
    std::lock_guard guard(b.lock);
    first_failure = !b.failure_reported;
    b.failure_reported = true;
  }
  // Tried again every second; said once, and once more if even the last state could not go in.
  if (first_failure || last) print_line("WARNING: cannot write status file %s: %s", b.path, std::strerror(error));
}

void refresh(recording_state state, int exit_status) {
  if (!in_use()) return;
  status_report report;
  {
    // Held only to compare and copy the last report. publish locks the same mutex, which is not
    // recursive, so it must be released first; publish checks again whether the end was written
    // meanwhile.
    std::lock_guard guard(board().lock);
    // Called often while waiting: a report a second is enough.
    if (state == board().last.state && std::time(nullptr) == board().last.time) return;
    report = board().last;
  }
  report.state = state;
  report.exit_status = exit_status;
  for (stream_status& stream : report.streams) stream.kbit_per_second = 0;  // no channel is open
  publish(std::move(report));
}

bool replace_file(const char* path, const std::string& text) {
  // The temporary lies next to the target because rename replaces a file atomically only within
  // one file system.
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file readable by its owner only, so the mode worked out in use is applied
  // before the rename makes it visible under path.
  bool written = fchmod(fd, board().mode) == 0 && write_all(fd, text);
  int error = errno;
  // A failure to close counts too, as a write error may show up only here; an earlier failure
  // keeps its own errno.
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && std::rename(temporary.c_str(), path) == 0) return true;
  if (written) error = errno;
  // The error reported is the write's or the rename's; a temporary that cannot go either is all
  // that stays of the attempt.
  (void)unlink(temporary.c_str());
  // unlink may have changed errno, and publish reports what it finds there.
  errno = error;
  return false;
}
}  // namespace status_file
