#pragma once
// A fresh mkdtemp directory that is the current directory while the object lives (the reader
// writes its raw log "log.N" into the current directory). Each test runs in its own process under
// ctest, so changing directory is safe.
#include <string>

namespace rx {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();  // back to the previous directory, and the scratch one removed
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace rx
