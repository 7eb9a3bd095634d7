#include "output/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/fatal_error.h"
#include "app/run_settings.h"
#include "app/status_line.h"

namespace {
constexpr const char* kStandardOutputName = "-";

// The files open now, with their names, for the lines of context of a failure; main thread only.
std::vector<std::pair<FILE*, std::string>> open_files;
int files_opened = 0;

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

void close_output_file(FILE* file) {
  if (std::fclose(file) != 0) {
    set_fatal_context("%s: close: %s", output_file_name(file), std::strerror(errno));
    fatal_error("cannot write output file: close failed");
  }
  forget(file);
}

FILE* open_output_file(FILE* previous, const char* basename, const char* extension, int& file_counter) {
  if (std::strcmp(basename, kStandardOutputName) == 0) return stdout;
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
  FILE* file = std::fopen(name, "w");
  if (file == nullptr) {
    set_fatal_context("%s: open: %s", name, std::strerror(errno));
    print_line("cannot open %s", name);
    fatal_error("cannot open output file");
  }
  open_files.emplace_back(file, name);
  ++files_opened;
  announce_line("writing %s", name);
  return file;
}
