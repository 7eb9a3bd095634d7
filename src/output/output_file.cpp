#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/status_line.h"
#include "input/wait_deadline.h"
#include "output/checked_write.h"

namespace {
constexpr const char* kStandardOutputName = "-";
constexpr const char* kCloseFailed = "cannot write output file: close failed";
// Each output stream writes through a buffer of its own this large: one write(2) per 128 packs
// instead of one per two, and a pipe reader woken that much less often.
constexpr size_t kOutputBufferSize = 256 * 1024;

// The buffers of the open files, freed once their file is closed. Never destroyed: exit() flushes
// the streams after static destructors have run.
std::vector<std::pair<FILE*, std::unique_ptr<char[]>>>& output_buffers() {
  static auto* buffers = new std::vector<std::pair<FILE*, std::unique_ptr<char[]>>>;
  return *buffers;
}

void give_buffer(FILE* file) {
  auto buffer = std::make_unique<char[]>(kOutputBufferSize);
  if (std::setvbuf(file, buffer.get(), _IOFBF, kOutputBufferSize) == 0) {
    output_buffers().emplace_back(file, std::move(buffer));
  }
}

void release_buffer(FILE* file) {
  auto& buffers = output_buffers();
  for (auto it = buffers.begin(); it != buffers.end(); ++it) {
    if (it->first == file) {
      buffers.erase(it);
      return;
    }
  }
}

// A pipe as standard output holds two buffers' worth where the system allows it (64 KiB by
// default): a buffer then goes out in one write instead of blocking four times for the reader.
void widen_pipe(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  (void)fcntl(fd, F_SETPIPE_SZ, static_cast<int>(2 * kOutputBufferSize));
}

// Standard output gets its buffer before the first byte goes out, once.
FILE* buffered_standard_output() {
  static const bool buffered = (give_buffer(stdout), widen_pipe(STDOUT_FILENO), true);
  (void)buffered;
  return stdout;
}

// The files open now, with their names, for the lines of context of a failure; main thread only.
std::vector<std::pair<FILE*, std::string>> open_files;
int files_opened = 0;
std::string latest_name;

void form_name(char* name, const char* basename, int counter, const char* extension) {
  int length = std::snprintf(name, kFileNameCapacity, "%s%d.%s", basename, counter, extension);
  if (length < 0 || length >= kFileNameCapacity) {
    fatal_errorf("output file name too long: %s%d.%s", basename, counter, extension);
  }
}

bool name_exists(const char* name) {
  struct stat status;
  return stat(name, &status) == 0;
}

void forget(FILE* file) {
  for (auto entry = open_files.begin(); entry != open_files.end(); ++entry) {
    if (entry->first == file) {
      open_files.erase(entry);
      return;
    }
  }
}
}  // namespace

const char* output_file_name(FILE* file) {
  if (file == stdout) return "standard output";
  for (const auto& [open_file, name] : open_files) {
    if (open_file == file) return name.c_str();
  }
  return "output file";
}

int output_files_opened() { return files_opened; }

const char* latest_output_file_name() { return latest_name.c_str(); }

void close_output_file(FILE* file) {
  // A flush that fails cuts the file back to its last whole unit before the recording ends.
  checked_flush(file, kCloseFailed);
  forget_output(file);
  // Named and forgotten before it is closed: afterwards the stream is gone.
  const std::string name = output_file_name(file);
  forget(file);
  bool closed;
  int close_error;
  {
    output_blocking blocked;
    closed = std::fclose(file) == 0;
    close_error = errno;
  }
  release_buffer(file);
  if (!closed) {
    set_fatal_context("%s: close: %s", name.c_str(), std::strerror(close_error));
    fatal_error(kCloseFailed);
  }
}

FILE* open_output_file(FILE* previous, const char* basename, const char* extension, int& file_counter) {
  if (std::strcmp(basename, kStandardOutputName) == 0) {
    latest_name = kStandardOutputName;
    return buffered_standard_output();
  }
  if (previous != nullptr) close_output_file(previous);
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
  FILE* file;
  {
    output_blocking blocked;
    file = std::fopen(name, "w");
  }
  if (file == nullptr) {
    set_fatal_context("%s: open: %s", name, std::strerror(errno));
    print_line("cannot open %s", name);
    fatal_error("cannot open output file");
  }
  give_buffer(file);
  open_files.emplace_back(file, name);
  latest_name = name;
  ++files_opened;
  announce_line("writing %s", name);
  return file;
}
