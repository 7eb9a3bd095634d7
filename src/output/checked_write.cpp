#include "output/checked_write.h"

#include <cerrno>
#include <cstring>

#include "app/fatal_error.h"
#include "app/status_line.h"
#include "output/output_file.h"

namespace {
int64_t bytes_written = 0;  // main thread only
}

void checked_write(FILE* file, const void* bytes, size_t n, const char* failure_message) {
  if (std::fwrite(bytes, 1, n, file) != n) {
    set_fatal_context("%s: write: %s", output_file_name(file), std::strerror(errno));
    fatal_error(failure_message);
  }
  bytes_written += static_cast<int64_t>(n);
}

int64_t output_bytes_written() { return bytes_written; }
