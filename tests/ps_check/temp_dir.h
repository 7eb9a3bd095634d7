// A private directory per test, removed afterwards, so tests run in parallel: the shared
// qtest::TempDir, with the file operations these tests use by name.
#pragma once

#include <string>

#include "pack_builder.h"
#include "support/temp_dir.h"

namespace psc_test {

class TempDir {
 public:
  std::string path(const std::string& name) const { return dir_.file(name); }
  // Returns the file's path; throws when it cannot be written.
  std::string write(const std::string& name, const ByteVec& bytes) const;
  // Empty when the file is not there.
  ByteVec read(const std::string& name) const;

 private:
  qtest::TempDir dir_;
};

}  // namespace psc_test
