// Naming, skipping, closing and opening the files of an output series. Every test works in a
// directory of its own and names files by absolute path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "death_test_dir.h"
#include "base/status_line.h"
#include "output/output_file.h"
#include "support/file_contents.h"
#include "support/regex_text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using qtest::regex_escape;

// gtest builds a new fixture object for each test, so each test gets its own temporary directory,
// and numbering starts with no files left over from another test.
class OutputFile : public testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_ + "/vts_01_";
    // A setting shared by the whole process, not a member: it is cleared before and after each
    // test, as OutputFileLoop turns it on and name skipping would otherwise depend on the test
    // order.
    loop_files = false;
  }
  void TearDown() override { loop_files = false; }

  std::string name(int n) const { return base_ + std::to_string(n) + ".vob"; }
  static std::string read(const std::string& path) { return qtest::read_text_file(path); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
  // the text is in the file when this returns.
  static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory iteration has no specified order; sorting lets a test compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Opens the next file and puts text into it as one unit, left in the stream's buffer.
  output_stream* next(output_stream* previous, int& counter, const std::string& text) {
    output_stream* f = open_output_file(previous, base_.c_str(), "vob", counter);
    // EXPECT, not ASSERT: gtest's fatal assertions need a function returning void. Hence the null
    // check on the next line.
    EXPECT_NE(f, nullptr);
    if (f != nullptr) f->put_unit(text.data(), text.size(), "write failed");
    return f;
  }

  qtest::TempDir temp_;  // before dir_, which is its path
  const std::string dir_ = temp_.path();
  std::string base_;
};

TEST_F(OutputFile, NumbersFromTheCounterAndClosesThePreviousFile) {
  int counter = 1;
  testing::internal::CaptureStderr();
  output_stream* f = next(nullptr, counter, "first");
  EXPECT_EQ(counter, 2);
  EXPECT_TRUE(fs::is_regular_file(name(1)));
  f = next(f, counter, "second");
  EXPECT_EQ(counter, 3);
  close_output_file(f);
  // Closing the last file waited for the writer, which closed the first one before it, after
  // writing what its stream held.
  EXPECT_EQ(read(name(1)), "first");
  EXPECT_EQ(read(name(2)), "second");
  // Each file opened is announced on a line of its own.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "writing " + name(1) + "\nwriting " + name(2) + "\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"vts_01_1.vob", "vts_01_2.vob"}));
}

TEST_F(OutputFile, SkipsExistingNamesAndLeavesThemAlone) {
  write(name(1), "old one");
  write(name(2), "old two");
  int counter = 1;
  testing::internal::CaptureStderr();
  output_stream* f = next(nullptr, counter, "new");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "file " + name(1) + " exists, trying next\nfile " + name(2) +
                                                        " exists, trying next\nwriting " + name(3) + "\n");
  // Numbers 1 and 2 were passed over and 3 was used, so the counter stands at 4, one past the name
  // opened.
  EXPECT_EQ(counter, 4);
  close_output_file(f);
  EXPECT_EQ(read(name(3)), "new");
  EXPECT_EQ(read(name(1)), "old one");
  EXPECT_EQ(read(name(2)), "old two");
}

TEST_F(OutputFile, DirectoryWithTheNextNameIsSkippedLikeAFile) {
  fs::create_directory(name(1));
  int counter = 1;
  testing::internal::CaptureStderr();
  output_stream* f = next(nullptr, counter, "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "file " + name(1) + " exists, trying next\nwriting " + name(2) + "\n");
  EXPECT_EQ(counter, 3);
  close_output_file(f);
  EXPECT_EQ(read(name(2)), "x");
}

struct loop_case {
  const char* name;
  int start;
  // The numbers expected in turn, one per open; their count is also the number of rounds.
  std::vector<int> names;
};
void PrintTo(const loop_case& c, std::ostream* os) { *os << c.name; }

// OutputFile already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OutputFileLoop : public OutputFile, public testing::WithParamInterface<loop_case> {};

TEST_P(OutputFileLoop, AlternatesBetweenTwoNamesAndTruncates) {
  const loop_case& c = GetParam();
  loop_files = true;
  // The files must exist beforehand to show that this mode does not skip them. The old text is
  // longer than a round's: without truncation file 1 would read "round 0ontents".
  for (int n : c.names) write(name(n), "stale contents");
  int counter = c.start;
  testing::internal::CaptureStderr();
  output_stream* f = nullptr;
  for (size_t i = 0; i < c.names.size(); ++i) {
    f = next(f, counter, "round " + std::to_string(i));
  }
  close_output_file(f);
  std::string announced;
  for (int n : c.names) announced += "writing " + name(n) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), announced);
  // Each name holds what the last round that used it wrote: every open truncated the file.
  for (size_t i = 0; i < c.names.size(); ++i) {
    // With names 1, 2, 1 the first entry finds its number again at index 2, so file 1 must hold
    // "round 2", while file 2 keeps "round 1".
    size_t last = i;
    for (size_t j = i; j < c.names.size(); ++j) {
      if (c.names[j] == c.names[i]) last = j;
    }
    EXPECT_EQ(read(name(c.names[i])), "round " + std::to_string(last)) << "file " << c.names[i];
  }
}

// A start of 0 is used once as it is; after it the numbers alternate between 2 and 1.
INSTANTIATE_TEST_SUITE_P(Series, OutputFileLoop,
                         testing::Values(loop_case{"from_1", 1, {1, 2, 1}}, loop_case{"from_0", 0, {0, 2, 1, 2}}),
                         [](const testing::TestParamInfo<loop_case>& info) { return std::string(info.param.name); });

TEST_F(OutputFile, AnnouncementsOffOpenSilently) {
  int counter = 1;
  set_announcements(false);
  testing::internal::CaptureStderr();
  output_stream* f = next(nullptr, counter, "quiet");
  const std::string said = testing::internal::GetCapturedStderr();
  // Turned on again before the checks, because the switch outlives this test and others compare
  // the announcements.
  set_announcements(true);
  close_output_file(f);
  EXPECT_EQ(said, "");
  EXPECT_EQ(read(name(1)), "quiet");
}

TEST_F(OutputFile, DashMeansStandardOutputAndClosesNothing) {
  int counter = 7;
  set_announcements(false);
  output_stream* previous = next(nullptr, counter, "kept");
  set_announcements(true);
  // The previous stream is passed in but stays open, so the test must still close it itself. The
  // counter stays at 8, where opening file 7 left it.
  output_stream* f = open_output_file(previous, "-", "vob", counter);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->is_standard_output());
  EXPECT_FALSE(previous->is_standard_output());
  EXPECT_EQ(f->name(), "standard output");
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(open_output_file(nullptr, "-", "vob", counter), f) << "standard output is one stream";
  // The previous stream still takes units, and holds them all once it is closed.
  previous->put_unit(" too", 4, "write failed");
  close_output_file(previous);
  EXPECT_EQ(read(name(7)), "kept too");
  EXPECT_EQ(entries(), std::vector<std::string>{"vts_01_7.vob"});
}

TEST_F(OutputFile, LongestNameThatFitsIsUsedWhole) {
  // 255 characters and the terminating zero: exactly the capacity.
  const std::string base = dir_ + "/" + std::string(255 - 5 - dir_.size() - 1, 'n');
  // One digit, as the base leaves five characters for "1.vob". With a directory path of 20
  // characters: 20 + 1 + 229 + 5 = 255.
  int counter = 1;
  output_stream* f = open_output_file(nullptr, base.c_str(), "vob", counter);
  ASSERT_NE(f, nullptr);
  close_output_file(f);
  EXPECT_TRUE(fs::is_regular_file(base + "1.vob"));
  EXPECT_EQ((base + "1.vob").size(), 255u);
}

// The expected messages contain the directory's path. Parent and child must therefore share one
// directory, or the child's output would not match the parent's pattern.
class OutputFileDeath : public DeathTestDir {
 protected:
  bool empty() const { return fs::is_empty(dir_); }
};

TEST_F(OutputFileDeath, UnopenableNameEndsTheProcess) {
  // Nothing creates the "missing" directory, so the open fails with "No such file or directory".
  // The pattern is anchored at both ends: any further line on standard error would fail the test.
  const std::string base = dir_ + "/missing/vts_01_";
  int counter = 1;
  EXPECT_EXIT(open_output_file(nullptr, base.c_str(), "vob", counter), testing::ExitedWithCode(1),
              "^" + regex_escape("cannot open " + base + "1.vob\n" + base +
                                 "1.vob: open: No such file or directory\ncannot open output file\n") +
                  "$");
}

TEST_F(OutputFileDeath, NameBeyondTheCapacityEndsTheProcessAndIsNeverCut) {
  // One character more than the longest name that fits: with a directory path of 20 characters, 20
  // + 1 + 230 + 5 = 256.
  const std::string base = dir_ + "/" + std::string(256 - 5 - dir_.size() - 1, 'n');
  int counter = 1;
  EXPECT_EXIT(open_output_file(nullptr, base.c_str(), "vob", counter), testing::ExitedWithCode(1),
              "^" + regex_escape("output file name too long: " + base + "1.vob\n") + "$");
  // Checked in the parent after the child has ended, in the directory both use. A name cut to 255
  // characters would end in "1.vo" and show up here.
  EXPECT_TRUE(empty()) << "a file with a cut name was created";
}

}  // namespace
