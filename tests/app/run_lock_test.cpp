// Lock files are named by a digest of their key, inside the lock folder, whatever the key holds;
// series are keyed by their absolute path, however the folder is spelt.
#include "app/run_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/series_claim.h"
#include "support/temp_dir.h"

namespace {

using qtest::names_in;

class LockFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1), 0); }
  qtest::TempDir runtime_;
};

TEST_F(LockFiles, AnyKeyGivesOneFileInsideTheLockFolder) {
  const std::string keys[] = {"../../../etc/passwd", "/video/news_*.vob", "receiver\n", std::string("a\0b", 3), ""};
  for (const std::string& key : keys) {
    std::string reason;
    const int fd = open_lock_file("series", key, reason);
    ASSERT_GE(fd, 0) << reason;
    close(fd);
  }
  const std::vector<std::string> names = names_in(runtime_.file("quorix"));
  EXPECT_EQ(names.size(), std::size(keys));
  const std::string prefix = "series-", suffix = ".lock";
  for (const std::string& name : names) {
    ASSERT_EQ(name.size(), prefix.size() + 16 + suffix.size()) << name;
    EXPECT_EQ(name.substr(0, prefix.size()), prefix) << name;
    EXPECT_EQ(name.substr(prefix.size() + 16), suffix) << name;
    EXPECT_EQ(name.substr(prefix.size(), 16).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  }
  EXPECT_EQ(names_in(runtime_.path()), std::vector<std::string>{"quorix"});
}

TEST_F(LockFiles, TheSameKeyIsTheSameLock) {
  std::string reason;
  const int first = open_lock_file("receiver", "192.168.0.20", reason);
  const int second = open_lock_file("receiver", "192.168.0.20", reason);
  const int other = open_lock_file("receiver", "192.168.0.21", reason);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
  EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0);  // another open file: as another recorder
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(first);  // as a recorder that ended, however
  EXPECT_EQ(flock(second, LOCK_EX | LOCK_NB), 0);
  close(second);
  close(other);
}

TEST_F(LockFiles, AnUnusableRuntimeFolderFallsBackToAnotherOne) {
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime_.file("missing/deeper").c_str(), 1), 0);
  ASSERT_EQ(setenv("TMPDIR", runtime_.path().c_str(), 1), 0);
  std::string reason;
  const std::string folder = lock_directory(reason);
  // /run/quorix where this user may write there (root), else the user's own temporary one.
  const std::string own = runtime_.file("quorix-" + std::to_string(geteuid()));
  EXPECT_TRUE(folder == "/run/quorix" || folder == own) << folder << " " << reason;
}

struct pattern_case {
  const char* name;
  const char* basename;  // in a fresh folder holding "videos", which is the working directory
  const char* expected;  // after that folder's resolved path
};

const pattern_case kPatterns[] = {
    {"default", "vts_01_", "/vts_01_*.vob"},
    {"in_a_folder", "videos/news_", "/videos/news_*.vob"},
    {"spelt_otherwise", "./videos/../videos/news_", "/videos/news_*.vob"},
    {"missing_folder", "missing/news_", "/missing/news_*.vob"},
};

class SeriesPattern : public ::testing::TestWithParam<pattern_case> {};

TEST_P(SeriesPattern, AbsoluteWithTheFolderResolved) {
  qtest::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("videos").c_str(), 0700), 0);
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string pattern = series_pattern(GetParam().basename, "vob");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(pattern, std::string(resolved) + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, SeriesPattern, ::testing::ValuesIn(kPatterns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
