/*
 * Reads files in sequence through stdio and keeps the first error as text, which also serves as
 * the failed state.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

namespace ps_check {

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool InputFile::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error_ = std::strerror(errno);
    return false;
  }
  return true;
}

std::size_t InputFile::read(std::uint8_t* into, std::size_t count) {
  if (file_ == nullptr || failed()) return 0;
  std::size_t done = 0;
  // Cleared so that a read error that leaves errno alone gives "read error" instead of an older
  // call's message.
  errno = 0;
  while (done < count) {
    const std::size_t got = std::fread(into + done, 1, count - done, file_);
    done += got;
    // A short read is not yet the end; only a read of zero bytes stops the loop.
    if (got != 0) continue;
    if (std::ferror(file_)) error_ = errno != 0 ? std::strerror(errno) : "read error";
    break;
  }
  return done;
}

std::optional<ReadFailure> read_files(
    const std::vector<std::string>& paths,
    const std::function<void(const std::string& path, InputFile& input)>& read) {
  for (const std::string& path : paths) {
    InputFile input;
    if (!input.open(path)) return ReadFailure{path, input.error()};
    read(path, input);
    // The callback returns nothing, so a read error inside it is picked up here.
    if (input.failed()) return ReadFailure{path, input.error()};
  }
  return std::nullopt;
}

}  // namespace ps_check
