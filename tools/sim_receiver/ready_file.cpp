/*
 * Publishes the two port numbers in a small text file by writing a temporary file and renaming it.
 */
#include "ready_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim {

void write_ready_file(const std::string& path, std::uint16_t stream_port,
                      std::uint16_t control_port) {
  // The temporary file sits in the same directory, as a rename is atomic only within one file
  // system.
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) {
    throw std::runtime_error("cannot write " + temporary + ": " + std::strerror(errno));
  }
  const int written = std::fprintf(file, "stream_port=%u\ncontrol_port=%u\n",
                                   static_cast<unsigned>(stream_port),
                                   static_cast<unsigned>(control_port));
  // Output is buffered, so a full disk may show only at fclose. The file is closed even after a
  // failed write.
  const bool closed = std::fclose(file) == 0;
  // The rename runs only if writing and closing both worked, so a partial file never takes the
  // final name.
  if (written < 0 || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace sim
