// The summary line: each field from its own count, in the order and wording scripts rely on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/recording_summary.h"

namespace {

// Formats hand-filled summaries and compares the whole text line, so a change in wording, spacing,
// order or punctuation fails a case. Each row pairs the counts with the exact line expected from
// them, and its name becomes the name of the test. The counts are set by position, so a field
// moved within recording_summary or its stream entries shifts the meaning of the rows.
struct summary_case {
  const char* name;
  recording_summary summary;
  const char* line;
};
// GoogleTest finds PrintTo by argument-dependent lookup and calls it when it prints the parameter,
// so a failure shows the case name instead of a dump of the struct's bytes.
void PrintTo(const summary_case& c, std::ostream* os) { *os << c.name; }

class SummaryLine : public testing::TestWithParam<summary_case> {};

// The line is compared without a line end, as none of the expected texts has one.
TEST_P(SummaryLine, NamesEveryCount) {
  EXPECT_EQ(format_recording_summary(GetParam().summary), GetParam().line);
}

// Times are minutes and seconds, the minutes padded to three digits but not cut: 65 s is 001:05,
// 3599 s is 059:59 and 86400 s is 1440:00. A count of -1 for lost datagrams or gaps drops that
// part of the line, while 0 is printed. One file or gap is singular, and 0 is plural like 3. Byte
// counts above 32 bits, such as 5000000000, must come out whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryLine,
    testing::Values(
        summary_case{"one_file_tcp",
                     {65, false, 1, 15925248, {{0xe0, 0x1ff, 14123456, -1, ""}, {0xc0, 0x200, 434343, -1, ""}}, -1, {}},
                     "recorded 001:05: 1 file, 15925248 bytes written; 0xe0 PID 0x1ff 14123456 bytes received; "
                     "0xc0 PID 0x200 434343 bytes received"},
        summary_case{"files_and_ac3",
                     {3599, false, 3, 4294967296, {{0xe0, 0x1ff, 5000000000, -1, ""}, {0xbd, 0x201, 7, -1, ""}}, -1, {}},
                     "recorded 059:59: 3 files, 4294967296 bytes written; 0xe0 PID 0x1ff 5000000000 bytes received; "
                     "0xbd PID 0x201 7 bytes received"},
        summary_case{"standard_output_udp",
                     {86400, true, 0, 2048, {{0xe0, 0x1ff, 100, 0, ""}, {0xc1, 0x1fff, 9, 12, ""}}, -1, {}},
                     "recorded 1440:00: to standard output, 2048 bytes written; 0xe0 PID 0x1ff 100 bytes received, "
                     "0 datagrams lost; 0xc1 PID 0x1fff 9 bytes received, 12 datagrams lost"},
        summary_case{"languages",
                     {65, false, 1, 4096, {{0xe0, 0x1ff, 10, -1, ""}, {0xc0, 0x200, 9, -1, "deu"}, {0x80, 0x201, 8, 0, "fre"}}, -1, {}},
                     "recorded 001:05: 1 file, 4096 bytes written; 0xe0 PID 0x1ff 10 bytes received; "
                     "0xc0 PID 0x200 (deu) 9 bytes received; 0x80 PID 0x201 (fre) 8 bytes received, 0 datagrams lost"},
        summary_case{"subtitle_kinds",
                     {65, false, 1, 4096,
                      {{0xe0, 0x1ff, 10, -1, ""}, {0xbd, 0x203, 9, -1, "deu", "teletext"}, {0xbd, 0x204, 8, -1, "deu", "DVB subtitles"}},
                      -1, {}},
                     "recorded 001:05: 1 file, 4096 bytes written; 0xe0 PID 0x1ff 10 bytes received; "
                     "0xbd PID 0x203 teletext (deu) 9 bytes received; 0xbd PID 0x204 DVB subtitles (deu) 8 bytes received"},
        summary_case{"nothing_yet", {0, false, 0, 0, {}, -1, {}}, "recorded 000:00: 0 files, 0 bytes written"},
        summary_case{"retry_without_gap", {70, false, 1, 4096, {{0xe0, 0x1ff, 10, -1, ""}}, 0, {}},
                     "recorded 001:10: 1 file, 4096 bytes written, 0 gaps; 0xe0 PID 0x1ff 10 bytes received"},
        summary_case{"retry_one_gap", {70, false, 2, 4096, {{0xe0, 0x1ff, 10, -1, ""}}, 1, {}},
                     "recorded 001:10: 2 files, 4096 bytes written, 1 gap; 0xe0 PID 0x1ff 10 bytes received"},
        summary_case{"retry_gaps_to_standard_output", {5, true, 0, 2048, {}, 3, {}},
                     "recorded 000:05: to standard output, 2048 bytes written, 3 gaps"},
        summary_case{"silent_pids_named_last", {70, false, 2, 4096, {{0xe0, 0x1ff, 10, -1, ""}}, 1, {0x2ff, 0x1fff}},
                     "recorded 001:10: 2 files, 4096 bytes written, 1 gap; 0xe0 PID 0x1ff 10 bytes received; "
                     "PID 0x2ff delivered nothing; PID 0x1fff delivered nothing"}),
    [](const testing::TestParamInfo<summary_case>& info) { return std::string(info.param.name); });

}  // namespace
