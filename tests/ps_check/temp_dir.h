// A private directory per test, removed afterwards, so tests run in parallel.
#pragma once

#include <string>

#include "pack_builder.h"

namespace psc_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::string write(const std::string& name, const ByteVec& bytes) const;
  ByteVec read(const std::string& name) const;

 private:
  std::string root_;
};

}  // namespace psc_test
