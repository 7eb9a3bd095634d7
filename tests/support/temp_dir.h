#pragma once
// A private directory per test, so tests can run in parallel without sharing files.
#include <string>
#include <vector>

namespace qtest {

// The names in a folder but "." and "..", in the order the system lists them; none when it
// cannot be read.
std::vector<std::string> names_in(const std::string& folder);

// A fresh mkdtemp directory of its own per object (under $TMPDIR, else /tmp), removed with it.
// Throws std::runtime_error when it cannot be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Removes the directory now; the destructor then has nothing left to do.
  void remove();

 private:
  std::string path_;
};

}  // namespace qtest
