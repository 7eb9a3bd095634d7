// SRT files beside the files of a series: the test material's cues as SRT, a cue that spans a
// file change in both files, the names of pages that show up as the recording goes, and the
// message when a file cannot be opened.
#include "subtitle/teletext_srt_series.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "german_text.h"
#include "index/header_fields.h"
#include "sample_cues.h"
#include "sample_stream.h"
#include "subtitle/srt_time.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"
#include "teletext_stream.h"
#include "ts_teletext_feed.h"

namespace {
using ttx_test::kFrame;
using ttx_test::pes_of;
using ttx_test::subtitle_header;

// Must be the PID that carries teletext in the sample stream: feed_pid feeds nothing for a PID it
// does not find.
constexpr int kTeletextPid = 0x203;
constexpr int kRow = 22;
constexpr double kSecond = kTicksPerSecond;

// Start and end are ticks counted from the origin of the file the cue is in, not PTS values.
std::string cue_text(int number, double start, double end, const std::string& text) {
  return std::to_string(number) + "\n" + srt_timestamp(start) + " --> " + srt_timestamp(end) + "\n" + text + "\n\n";
}

// The SRT the sample's cue table describes: each cue from its frame to the next entry's.
std::string expected_sample_srt() {
  const std::vector<ttx::sample_cue>& cues = ttx::sample_cues();
  std::string srt;
  int number = 0;
  // The last entry only gives the end of the one before it, so it yields no cue itself.
  for (size_t i = 0; i + 1 < cues.size(); ++i) {
    // An entry without rows is a blank screen: it ends the cue before it and takes no number.
    if (cues[i].rows.empty()) continue;
    std::string text;
    for (const std::string& row : cues[i].rows) text += (text.empty() ? "" : "\n") + row;
    // With entries at frames 25 and 75 the cue runs from 90000 to 270000 ticks, 1 s to 3 s.
    srt += cue_text(++number, cues[i].frame * kFrame, cues[i + 1].frame * kFrame, text);
  }
  return srt;
}

class SrtSeries : public testing::Test {
 protected:
  std::string stem(int n) const { return dir_.file("vts_01_" + std::to_string(n)); }
  std::string read(const std::string& name) const { return qtest::read_text_file(dir_.file(name)); }
  // Needed beside read(), which gives an empty text for a missing file as well as for an empty
  // one.
  bool exists(const std::string& name) const { return access(dir_.file(name).c_str(), F_OK) == 0; }
  // Sends one page as a complete PES packet. An empty text sends the header without rows, which
  // blanks the page and so ends its cue.
  void show(teletext_decoder& d, int page, double pts, const std::string& text) {
    std::vector<std::pair<int, std::string>> rows;
    if (!text.empty()) rows.emplace_back(kRow, ttx::boxed_row(text));
    // The header takes the last two digits as hexadecimal nibbles and the hundreds as the
    // magazine: 777 becomes 7 * 16 + 7 = 0x77 in magazine 7.
    d.feed(pes_of(static_cast<uint64_t>(pts), {{subtitle_header(page % 100 / 10 * 16 + page % 10, 1, page / 100), rows}}),
           pts);
  }
  qtest::TempDir dir_;
};

TEST_F(SrtSeries, TheSampleBecomesItsCueTable) {
  // The second start lies 3 s before 2^33, where the 33-bit PTS starts again at 0; the SRT must be
  // the same for both.
  for (const uint64_t first : {ttx::kSampleFirstPts, uint64_t{8589934592 - 3 * 90000}}) {
    teletext_decoder decoder;
    teletext_srt_series series({{888, "deu"}});
    series.begin_file(stem(1), static_cast<double>(first));
    const std::vector<uint8_t> ts = ttx::sample_stream(first);
    const double last = ttx_test::feed_pid(decoder, ts, kTeletextPid, [&](double) { series.write(decoder.take_cues()); });
    series.end(decoder, last);
    EXPECT_EQ(read("vts_01_1.deu.srt"), expected_sample_srt()) << "first PTS " << first;
  }
}

TEST_F(SrtSeries, CueSpanningAFileChangeGoesIntoBothFiles) {
  teletext_decoder decoder;
  teletext_srt_series series;
  const double origin = 10 * kSecond;
  series.begin_file(stem(1), origin);
  show(decoder, 888, origin + kSecond, "quer");
  series.write(decoder.take_cues());
  // The new origin lies 3600 ticks before the change, so the cue goes on at 40 ms in the second
  // file rather than at 0. It is blanked at 13 s, which is 1.04 s after the origin of 11.96 s.
  series.change_file(decoder, origin + 2 * kSecond, stem(2), origin + 2 * kSecond - 3600);
  show(decoder, 888, origin + 3 * kSecond, "");
  series.end(decoder, origin + 4 * kSecond);
  EXPECT_EQ(read("vts_01_1.srt"), cue_text(1, kSecond, 2 * kSecond, "quer"));
  EXPECT_EQ(read("vts_01_2.srt"), cue_text(1, 3600, kSecond + 3600, "quer"));
}

TEST_F(SrtSeries, PagesThatShowUpLaterGetTheirNumberWhereTheyWouldShareAName) {
  teletext_decoder decoder;
  teletext_srt_series series;
  series.begin_file(stem(1), 0);
  show(decoder, 888, kSecond, "acht");
  show(decoder, 777, 2 * kSecond, "sieben");
  show(decoder, 888, 3 * kSecond, "");
  show(decoder, 777, 3 * kSecond, "");
  series.write(decoder.take_cues());
  show(decoder, 777, 4 * kSecond, "wieder");
  // "wieder" is still on screen here, so the first file gets it up to 5 s and the second from 0
  // until the end, 7 - 5 = 2 s.
  series.change_file(decoder, 5 * kSecond, stem(2), 5 * kSecond);
  show(decoder, 888, 6 * kSecond, "neu");
  series.end(decoder, 7 * kSecond);

  EXPECT_EQ(read("vts_01_1.srt"), cue_text(1, kSecond, 3 * kSecond, "acht"));
  // 888 already has the plain name in this file, so the page that came second gets its number.
  EXPECT_EQ(read("vts_01_1.777.srt"),
            cue_text(1, 2 * kSecond, 3 * kSecond, "sieben") + cue_text(2, 4 * kSecond, 5 * kSecond, "wieder"));
  // Both pages are known when the second file begins.
  EXPECT_EQ(read("vts_01_2.888.srt"), cue_text(1, kSecond, 2 * kSecond, "neu"));
  EXPECT_EQ(read("vts_01_2.777.srt"), cue_text(1, 0, 2 * kSecond, "wieder"));
  // With both pages numbered, no file may appear under the plain name.
  EXPECT_FALSE(exists("vts_01_2.srt"));
}

// "-p 203:deu": every page of the PID is in its language, also one that shows up later.
TEST_F(SrtSeries, PagesThatShowUpLaterTakeTheStreamsLanguage) {
  teletext_decoder decoder;
  // No pages are named in advance; the second argument gives the language for those that turn up.
  teletext_srt_series series({}, "deu");
  series.begin_file(stem(1), 0);
  show(decoder, 888, kSecond, "acht");
  show(decoder, 888, 2 * kSecond, "");
  show(decoder, 777, 3 * kSecond, "sieben");
  series.end(decoder, 4 * kSecond);
  EXPECT_EQ(read("vts_01_1.deu.srt"), cue_text(1, kSecond, 2 * kSecond, "acht"));
  // The number stands before the language. The page is never blanked, so end() closes its cue at 4
  // s.
  EXPECT_EQ(read("vts_01_1.777.deu.srt"), cue_text(1, 3 * kSecond, 4 * kSecond, "sieben"));
}

TEST_F(SrtSeries, CueThatEndsBeforeItBeginsIsLeftOut) {
  teletext_decoder decoder;
  teletext_srt_series series;
  series.begin_file(stem(1), 0);
  show(decoder, 888, 5 * kSecond, "zurueck");
  // The PTS jumps back, so "zurueck" would run from 5 s to 3 s. It is dropped without using up a
  // number: "weiter" is cue 1.
  show(decoder, 888, 3 * kSecond, "");
  show(decoder, 888, 4 * kSecond, "weiter");
  series.end(decoder, 6 * kSecond);
  EXPECT_EQ(read("vts_01_1.srt"), cue_text(1, 4 * kSecond, 6 * kSecond, "weiter"));
}

// The directory "missing" is never created, so the open fails. EXPECT_EXIT runs the block in a
// child process, which must exit with status 1 and end its stderr output with this message.
TEST_F(SrtSeries, AFileThatCannotBeOpenedEndsTheRunNamingIt) {
  const std::string missing = dir_.file("missing/vts_01_1");
  EXPECT_EXIT(
      {
        teletext_decoder decoder;
        teletext_srt_series series;
        series.begin_file(missing, 0);
        show(decoder, 888, kSecond, "x");
        series.end(decoder, 2 * kSecond);
      },
      testing::ExitedWithCode(1), "cannot open subtitle file " + missing + ".srt: No such file or directory\n$");
}

}  // namespace
