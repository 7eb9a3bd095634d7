// The warning that the output's file system runs short of room: when it is due (less than ten
// minutes at the rate of the last ten seconds), that it comes once, and its text.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/disk_space_watch.h"

namespace {
using std::chrono::seconds;
using clock_point = std::chrono::steady_clock::time_point;

// Decimal, not 1048576, so 600 * kMegabyte at a rate of 1e6 bytes per second lasts exactly 600
// seconds and the ten-minute boundary can be hit to the byte.
constexpr int64_t kMegabyte = 1000000;

TEST(FolderOf, NamesTheFolderOfTheFile) {
  // A bare name gives "." and a file directly under the root keeps "/", so the result is never an
  // empty path that a file system query could not use.
  const std::pair<const char*, const char*> cases[] = {
      {"vts_01_1.vob", "."}, {"/video/news_1.vob", "/video"}, {"/vts_01_1.vob", "/"},
      {"rec/a/b_s0_p0.vob", "rec/a"}, {"./x1.vob", "."},
  };
  for (const auto& [file, folder] : cases) EXPECT_EQ(folder_of(file), folder) << file;
}

TEST(RecordingSecondsLeft, FreeBytesOverTheRate) {
  // 600000000 bytes at 1000000 per second give 600 seconds. A full disk is a real answer of 0.0,
  // while a rate of zero gives nullopt, so callers must tell the two apart.
  EXPECT_EQ(recording_seconds_left(600 * kMegabyte, 1e6), 600.0);
  EXPECT_EQ(recording_seconds_left(0, 1e6), 0.0);
  EXPECT_EQ(recording_seconds_left(600 * kMegabyte, 0), std::nullopt) << "nothing written: no end in sight";
}

// A watch over a file system whose free space the test sets.
struct watch_fixture {
  // nullopt plays the part of a failed query, which differs from 0, a full file system.
  std::optional<uint64_t> free_bytes;
  // One entry per query, which lets the tests check how often the watch looked as well as what it
  // answered.
  std::vector<std::string> folders_asked;
  // The callback holds this, so a fixture must stay where it was built: a copy's watch would still
  // read and write the first object's members.
  disk_space_watch watch{[this](const std::string& folder) {
    folders_asked.push_back(folder);
    return free_bytes;
  }};
  clock_point start{};
  // The written argument is the running total since the start, not the amount since the previous
  // call. Time is handed in, so no test has to sleep.
  std::optional<std::string> at(int second, int64_t written, const std::string& file = "/video/news_1.vob") {
    return watch.check(file, written, start + seconds(second));
  }
};

struct due_case {
  const char* name;
  uint64_t free_bytes;
  int64_t written_in_ten_seconds;
  const char* warning;  // nullptr: none
};

class DiskSpaceDue : public testing::TestWithParam<due_case> {};

TEST_P(DiskSpaceDue, LessThanTenMinutesAtTheRateOfTheLastCheck) {
  const due_case& c = GetParam();
  watch_fixture f;
  f.free_bytes = c.free_bytes;
  // This call only sets the starting point. Its 1000 bytes must not count towards the rate: if
  // they did, the exact ten-minute case would run at 1000100 bytes per second, leave 599.94
  // seconds and warn.
  EXPECT_EQ(f.at(0, 1000), std::nullopt);
  const auto warning = f.at(10, 1000 + c.written_in_ten_seconds);
  if (c.warning == nullptr) {
    // The streamed text is evaluated only when the comparison fails, and then warning holds a
    // value, so the dereference is valid.
    EXPECT_EQ(warning, std::nullopt) << *warning;
  } else {
    EXPECT_EQ(warning, std::optional<std::string>(c.warning));
  }
  // One query in two calls shows that the first check does not look, and that the folder is asked
  // about rather than the file.
  EXPECT_EQ(f.folders_asked, std::vector<std::string>{"/video"});
}

// Minutes are cut, not rounded: one byte under 600 MB leaves 599.999999 seconds and reads 9
// minutes, though the amount itself rounds to 600.0 MB. Likewise 5 GB at 10 MB/s is 500 seconds,
// so 8 minutes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskSpaceDue,
    testing::Values(
        // 1 MB/s: 600 MB is ten minutes, not less
        due_case{"ten_minutes_exactly", 600 * kMegabyte, 10 * kMegabyte, nullptr},
        due_case{"just_under_ten_minutes", 600 * kMegabyte - 1, 10 * kMegabyte,
                 "WARNING: 600.0 MB free in /video: room for about 9 minutes of recording at the current rate"},
        due_case{"one_minute", 90 * kMegabyte, 10 * kMegabyte,
                 "WARNING: 90.0 MB free in /video: room for about 1 minute of recording at the current rate"},
        due_case{"seconds", 30 * kMegabyte, 10 * kMegabyte,
                 "WARNING: 30.0 MB free in /video: room for less than a minute of recording at the current rate"},
        due_case{"full", 0, 10 * kMegabyte,
                 "WARNING: 0.0 MB free in /video: room for less than a minute of recording at the current rate"},
        due_case{"nothing_written", 0, 0, nullptr},
        due_case{"gigabytes_at_a_high_rate", 5 * 1000 * kMegabyte, 100 * kMegabyte,
                 "WARNING: 5.00 GB free in /video: room for about 8 minutes of recording at the current rate"}),
    [](const testing::TestParamInfo<due_case>& info) { return std::string(info.param.name); });

TEST(DiskSpaceWatch, LooksEveryTenSecondsAndWarnsOnce) {
  watch_fixture f;
  f.free_bytes = 600 * kMegabyte;
  EXPECT_EQ(f.at(0, 0), std::nullopt);
  EXPECT_EQ(f.at(9, 9 * kMegabyte), std::nullopt);
  EXPECT_TRUE(f.folders_asked.empty()) << "looked before ten seconds";
  EXPECT_EQ(f.at(10, 10 * kMegabyte), std::nullopt) << "1 MB/s: ten minutes";
  // The rate doubles: the next look takes the rate since the last one, 2 MB/s.
  EXPECT_EQ(f.at(15, 20 * kMegabyte), std::nullopt);
  // 20 MB since the look at second 10 make 2 MB/s, so 600 MB last 300 seconds. The call at second
  // 15 came too early to look and must not move the starting point.
  EXPECT_NE(f.at(20, 30 * kMegabyte), std::nullopt);
  EXPECT_EQ(f.folders_asked.size(), 2u);
  EXPECT_EQ(f.at(30, 50 * kMegabyte), std::nullopt) << "a second warning";
  EXPECT_EQ(f.folders_asked.size(), 2u) << "looked again after the warning";
}

TEST(DiskSpaceWatch, StandardOutputAndAnUnknownFreeSpaceAreNotWatched) {
  watch_fixture out;
  // With no room at all a watched file would be warned about, so silence here comes from the "-"
  // name alone.
  out.free_bytes = 0;
  for (int second = 0; second <= 30; second += 10) EXPECT_EQ(out.at(second, second * kMegabyte, "-"), std::nullopt);
  EXPECT_TRUE(out.folders_asked.empty());

  watch_fixture unknown;  // statvfs failed
  EXPECT_EQ(unknown.at(0, 0), std::nullopt);
  EXPECT_EQ(unknown.at(10, 100 * kMegabyte), std::nullopt);
  // The query was made and its missing answer led to silence, rather than being taken for zero
  // bytes free.
  EXPECT_EQ(unknown.folders_asked.size(), 1u);
}

TEST(DiskSpaceWatch, TheRateCountsFromTheFirstFile) {
  watch_fixture f;
  f.free_bytes = 100 * kMegabyte;
  EXPECT_EQ(f.at(0, 0, ""), std::nullopt) << "no file yet";
  EXPECT_EQ(f.at(20, 0), std::nullopt) << "the first file: the rate begins";
  // 10 MB in the ten seconds since second 20 are 1 MB/s, so 100 MB last 100 seconds, well under
  // ten minutes.
  EXPECT_NE(f.at(30, 10 * kMegabyte), std::nullopt);
}

// Uses the real file system: the working directory must exist and the second path must not.
TEST(FreeSpaceOf, AFolderThatIsThereHasAnAnswer) {
  EXPECT_NE(free_space_of("."), std::nullopt);
  EXPECT_EQ(free_space_of("/nonexistent-folder-of-this-test"), std::nullopt);
}

}  // namespace
