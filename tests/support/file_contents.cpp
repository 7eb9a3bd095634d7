/*
 * Reads a whole file through a binary stream, so no byte is translated, into text or a byte
 * vector.
 */
#include "file_contents.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace qtest {

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // After a failed open this inserts no characters, so the result is empty without a check.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> read_binary_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qtest
