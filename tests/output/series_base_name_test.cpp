// "-o" naming a folder that exists puts the series inside it; any other base name is kept.
#include "output/series_base_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/run_settings.h"
#include "support/temp_dir.h"

namespace {

struct naming_case {
  const char* name;
  const char* given;     // relative to a fresh folder that holds the folder "videos" and the file "news"
  const char* expected;  // likewise
};

// A trailing slash must not be doubled: "videos" and "videos/" both become "videos/vts_01_".
const naming_case kCases[] = {
    {"folder", "videos", "videos/vts_01_"},
    {"folder_with_slash", "videos/", "videos/vts_01_"},
    {"base_name_inside_a_folder", "videos/news_", "videos/news_"},
    {"existing_file_is_a_base_name", "news", "news"},
    {"missing_name", "missing", "missing"},
};

class SeriesInFolder : public ::testing::TestWithParam<naming_case> {};

TEST_P(SeriesInFolder, PlacedInsideOnlyWhenTheNameIsAFolder) {
  const naming_case& c = GetParam();
  qtest::TempDir dir;
  // Both entries must exist before the call, since the outcome depends on what the name leads to;
  // "missing" is left uncreated on purpose.
  ASSERT_EQ(mkdir(dir.file("videos").c_str(), 0700), 0);
  std::FILE* file = std::fopen(dir.file("news").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  char basename[kBasenameCapacity];
  std::snprintf(basename, sizeof basename, "%s", dir.file(c.given).c_str());
  // True is expected for the kept names as well, so the result does not tell whether a folder was
  // found; only the buffer, rewritten in place, shows that.
  EXPECT_TRUE(place_series_in_folder(basename, kMaxBasenameLength));
  EXPECT_EQ(std::string(basename), dir.file(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Names, SeriesInFolder, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeriesInFolder, NoRoomForTheDefaultNameKeepsTheFolderName) {
  qtest::TempDir dir;
  char basename[kBasenameCapacity];
  std::snprintf(basename, sizeof basename, "%s", dir.path().c_str());
  // Length of the joined name without its terminating null: a 12-character folder path, the slash
  // and the 7 of "vts_01_" make 20, so a limit of 19 is refused and 20 accepted.
  const size_t room = dir.path().size() + 1 + std::string(kDefaultBasename).size();
  EXPECT_FALSE(place_series_in_folder(basename, room - 1));
  EXPECT_EQ(std::string(basename), dir.path());
  // This call reuses the buffer, which works only because the refused one left the folder's path
  // in it.
  EXPECT_TRUE(place_series_in_folder(basename, room));
  EXPECT_EQ(std::string(basename), dir.file(kDefaultBasename));
}

}  // namespace
