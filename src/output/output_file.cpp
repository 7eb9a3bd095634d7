#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/status_line.h"
#include "base/wait_deadline.h"
#include "output/output_writer.h"

namespace {
constexpr const char* kStandardOutputName = "-";
constexpr mode_t kNewFileMode = 0666;  // as fopen's "w", less the umask

std::atomic<int> files_opened{0};  // read by a process end for an error, from any thread
std::string latest_name;
// The files of this run on disk, by name: with -loop the same two names are opened again and
// again, and a file that was opened twice is one file. Guarded: the writer removes from any thread.
std::mutex names_mutex;
std::set<std::string> names_on_disk;

void note_output_file_opened(const std::string& name) {
  std::lock_guard lock(names_mutex);
  names_on_disk.insert(name);
  files_opened.store(static_cast<int>(names_on_disk.size()));
}

// Standard output as a stream, made once.
output_stream* standard_output() {
  static output_stream* const stream = new output_stream(STDOUT_FILENO, "standard output", true);
  return stream;
}

void form_name(char* name, const char* basename, int counter, const char* extension) {
  int length = std::snprintf(name, kFileNameCapacity, "%s%d.%s", basename, counter, extension);
  // snprintf returns the length without the terminator, so 255 characters still fit and 256 would
  // already be cut short.
  if (length < 0 || length >= kFileNameCapacity) {
    fatal_errorf("output file name too long: %s%d.%s", basename, counter, extension);
  }
}

bool name_exists(const char* name) {
  struct stat status;
  return stat(name, &status) == 0;
}
}  // namespace

int output_files_opened() { return files_opened.load(); }

void note_output_file_removed(const std::string& name) {
  std::lock_guard lock(names_mutex);
  names_on_disk.erase(name);
  files_opened.store(static_cast<int>(names_on_disk.size()));
}

const char* latest_output_file_name() { return latest_name.c_str(); }

void close_output_file(output_stream* file) {
  file->retire();
  // Waiting comes after retire, which queues the last buffer and so counts it among those waited
  // for; file may be deleted by now.
  output_writer::instance().wait_until_written();
}

output_stream* open_output_file(output_stream* previous, const char* basename, const char* extension,
                                int& file_counter) {
  if (std::strcmp(basename, kStandardOutputName) == 0) {
    latest_name = kStandardOutputName;
    return standard_output();
  }
  if (previous != nullptr) previous->retire();
  char name[kFileNameCapacity];
  if (loop_files) {
    form_name(name, basename, file_counter, extension);
    file_counter = file_counter > 1 ? 1 : 2;
  } else {
    for (;;) {
      form_name(name, basename, file_counter, extension);
      ++file_counter;
      if (!name_exists(name)) break;
      print_line("file %s exists, trying next", name);
    }
  }
  int fd;
  {
    output_blocking blocked;
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  }
  if (fd < 0) {
    set_fatal_context("%s: open: %s", name, std::strerror(errno));
    print_line("cannot open %s", name);
    fatal_error("cannot open output file");
  }
  latest_name = name;
  note_output_file_opened(name);
  announce_line("writing %s", name);
  return new output_stream(fd, name, false);
}
