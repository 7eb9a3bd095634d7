// A file read front to back in pieces, so recordings of any size are checked
// in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ps_check {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False with error() set when the file cannot be opened.
  bool open(const std::string& path);

  // Reads up to `count` bytes; fewer only at the end of the file or on a
  // read error (then failed() is true).
  std::size_t read(std::uint8_t* into, std::size_t count);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

struct ReadFailure {
  std::string path;
  std::string error;
};

// Opens the files in turn and hands each to `read`, which reads it as far
// as it needs. Stops at the first file that cannot be opened or read.
std::optional<ReadFailure> read_files(
    const std::vector<std::string>& paths,
    const std::function<void(const std::string& path, InputFile& input)>& read);

}  // namespace ps_check
