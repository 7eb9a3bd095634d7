#include "output/output_file.h"

#include <sys/stat.h>

#include <cstring>

#include "app/fatal_error.h"
#include "app/run_settings.h"

namespace {
constexpr const char* kStandardOutputName = "-";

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
}  // namespace

void close_output_file(FILE* file) {
  if (std::fclose(file) != 0) fatal_error("cannot write output file: close failed");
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
      std::fprintf(stderr, "file %s exists, trying next\n", name);
    }
  }
  FILE* file = std::fopen(name, "w");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", name);
    fatal_error("cannot open output file");
  }
  return file;
}
