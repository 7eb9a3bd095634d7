// The SRT names beside a media file: plain or with the language for one page, the page number
// only where two pages would share a name.
#include "subtitle/srt_file_names.h"

#include <gtest/gtest.h>

namespace {

struct names_case {
  std::vector<subtitle_track> tracks;
  std::vector<std::string> names;
};

class SrtFileNames : public testing::TestWithParam<names_case> {};

TEST_P(SrtFileNames, PlayersLoadThem) { EXPECT_EQ(srt_file_names("vts_01_1", GetParam().tracks), GetParam().names); }

INSTANTIATE_TEST_SUITE_P(
    Tracks, SrtFileNames,
    testing::Values(names_case{{{888, ""}}, {"vts_01_1.srt"}},
                    names_case{{{888, "deu"}}, {"vts_01_1.deu.srt"}},
                    names_case{{{888, "deu"}, {777, "eng"}}, {"vts_01_1.deu.srt", "vts_01_1.eng.srt"}},
                    names_case{{{888, ""}, {777, ""}}, {"vts_01_1.888.srt", "vts_01_1.777.srt"}},
                    names_case{{{888, "deu"}, {777, ""}}, {"vts_01_1.deu.srt", "vts_01_1.srt"}},
                    names_case{{{888, "deu"}, {777, "deu"}, {150, "fra"}},
                               {"vts_01_1.888.deu.srt", "vts_01_1.777.deu.srt", "vts_01_1.fra.srt"}}));

}  // namespace
