// The project of a recording as its groups of pictures go into files: a VOB per file with its
// chapters, a title after each gap, a titleset at each change of format, and the file rewritten
// as each file begins, so that it names the newest one already.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dvd_project_recorder.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

namespace {
constexpr sequence_header_fields kWide{720, 576, kAspectRatio16to9, kFrameRate25, 3000000};
constexpr sequence_header_fields kNarrow{720, 576, kAspectRatio4to3, kFrameRate25, 3000000};
constexpr double kGop = 0.48;

class DvdProjectRecorder : public testing::Test {
 protected:
  std::string project() const { return qtest::read_text_file(path_); }
  // count groups of pictures into file from start (seconds), one every kGop.
  void groups(dvd_project_recorder& recorder, const std::string& file, double start, int count,
              const sequence_header_fields& format = kWide) {
    for (int i = 0; i < count; ++i) recorder.group_written(file, start + i * kGop, format);
  }
  // The project as format_dvd_project writes it, for the series given.
  static std::string expected(const dvd_series& series) { return format_dvd_project(series); }

  qtest::TempDir dir_;
  std::string path_ = dir_.file("vts_01_dvd.xml");
};

TEST_F(DvdProjectRecorder, NamesEachFileAsItBeginsWithItsChaptersWhenItEnds) {
  dvd_project_recorder recorder(path_, 1);
  recorder.set_audio({{dvd_audio_format::mp2, "de"}});
  groups(recorder, "vts_01_1.vob", 1000, 260);  // 124.8 s: chapters at 0, 60.0 and 120.0
  dvd_titleset set{{720, 576, true, true}, {{dvd_audio_format::mp2, "de"}}, {}, {}};
  set.titles.push_back({{{"vts_01_1.vob", {0}}}});
  EXPECT_EQ(project(), expected({{set}, ""}));  // written as the file began
  groups(recorder, "vts_01_2.vob", 1124.8, 3);
  set.titles[0].files[0].chapters = {0, 60.0, 120.0};
  set.titles[0].files.push_back({"vts_01_2.vob", {0}});
  EXPECT_EQ(project(), expected({{set}, ""}));
}

TEST_F(DvdProjectRecorder, GapBeginsATitleFormatChangeATitleset) {
  dvd_project_recorder recorder(path_, 0);
  groups(recorder, "vts_01_1.vob", 0, 3);
  recorder.gap();
  groups(recorder, "vts_01_2.vob", 50, 3);
  groups(recorder, "vts_01_3.vob", 60, 3, kNarrow);
  recorder.gap();
  groups(recorder, "vts_01_4.vob", 90, 3, kWide);  // back to 16:9 after a gap: a titleset again, in order
  recorder.write();
  dvd_titleset wide{{720, 576, true, true}, {}, {}, {}};
  wide.titles = {{{{"vts_01_1.vob", {0}}}}, {{{"vts_01_2.vob", {0}}}}};
  dvd_titleset narrow{{720, 576, false, true}, {}, {}, {}};
  narrow.titles = {{{{"vts_01_3.vob", {0}}}}};
  dvd_titleset wide_again{{720, 576, true, true}, {}, {}, {}};
  wide_again.titles = {{{{"vts_01_4.vob", {0}}}}};
  EXPECT_EQ(project(), expected({{wide, narrow, wide_again}, ""}));
}

TEST_F(DvdProjectRecorder, NothingWrittenBeforeTheFirstGroup) {
  dvd_project_recorder recorder(path_, 5);
  recorder.write();
  EXPECT_EQ(project(), "");
}

TEST_F(DvdProjectRecorder, NtscFromTheFrameRate) {
  dvd_project_recorder recorder(path_, 5);
  recorder.group_written("vts_01_1.vob", 0, {720, 480, kAspectRatio4to3, kFrameRate30000by1001, 0});
  EXPECT_NE(project().find("<video format=\"ntsc\" aspect=\"4:3\" resolution=\"720x480\"/>"), std::string::npos)
      << project();
}

TEST(DvdProjectPath, BesideTheFiles) {
  EXPECT_EQ(dvd_project_path("vts_01_"), "vts_01_dvd.xml");
  EXPECT_EQ(dvd_project_path("/video/news_"), "/video/news_dvd.xml");
}
}  // namespace
