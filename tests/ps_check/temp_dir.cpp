/*
 * Writes and reads whole binary files by name inside the test's directory, resolving both through
 * path().
 */
#include "temp_dir.h"

#include <fstream>
#include <stdexcept>

#include "support/file_contents.h"

namespace psc_test {

std::string TempDir::write(const std::string& name, const ByteVec& bytes) const {
  const std::string file = path(name);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in its fail state too, so it also throws here.
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

ByteVec TempDir::read(const std::string& name) const { return qtest::read_binary_file(path(name)); }

}  // namespace psc_test
