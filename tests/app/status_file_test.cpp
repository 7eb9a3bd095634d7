// The "-status" object: every field in its place, strings escaped so that any JSON reader takes
// them back byte for byte, and the file replaced as a whole.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "app/status_file.h"
#include "support/file_contents.h"
#include "support/temp_dir.h"

namespace {

// Checks the status report from its text up to the file on disk. Table rows pin how single strings
// are escaped, the StatusJson tests compare whole reports or their beginning with the exact text
// expected, and the last group writes through status_file::replace_file into a temporary folder
// and looks at what is left there. Text and file are tested apart: the file tests write short
// fixed objects, not formatted reports.
struct escape_case {
  const char* name;
  std::string text;
  std::string json;
};
// Shows the case name on failure; the texts hold control characters and broken UTF-8 that would
// garble the output.
void PrintTo(const escape_case& c, std::ostream* os) { *os << c.name; }

class JsonString : public testing::TestWithParam<escape_case> {};

TEST_P(JsonString, EscapesWhatJsonRequires) { EXPECT_EQ(json_string(GetParam().text), GetParam().json); }

// Valid UTF-8 passes unchanged, while each byte that belongs to no valid sequence becomes U+FFFD,
// the bytes EF BF BD. The cut sequence E2 82 therefore gives two of them and the surrogate ED A0
// 80 three. Control characters below 0x20 are escaped, but 0x7F is kept as JSON allows it. The
// zero byte is appended as a string of its own with a given length, since a plain literal would
// end at it.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonString,
    testing::Values(
        escape_case{"plain", "writing vts_01_2.vob", "\"writing vts_01_2.vob\""},
        escape_case{"empty", "", "\"\""},
        escape_case{"quote_and_backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        escape_case{"line_end_tab_return", "1\n2\t3\r", "\"1\\n2\\t3\\r\""},
        escape_case{"other_controls", std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\x7f\\u0000\""},
        escape_case{"utf8_kept", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        escape_case{"latin1_byte", "Caf\xE9.vob", "\"Caf\xEF\xBF\xBD.vob\""},
        escape_case{"lone_continuation", "\x80", "\"\xEF\xBF\xBD\""},
        escape_case{"cut_sequence_at_end", "x\xE2\x82", "\"x\xEF\xBF\xBD\xEF\xBF\xBD\""},
        escape_case{"overlong_slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        escape_case{"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        escape_case{"beyond_unicode", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const testing::TestParamInfo<escape_case>& info) { return std::string(info.param.name); });

// Every optional value is set except the exit status, which stays null while recording.
TEST(StatusJson, RecordingWithEveryField) {
  status_report r;
  r.state = recording_state::recording;
  r.process_id = 4711;
  r.time = 1766732400;
  r.elapsed_seconds = 754;
  r.seconds_left = 4646;
  r.file = "/video/news_2.vob";
  r.files = 2;
  r.bytes_written = 4294967296;
  r.gaps = 1;
  // PIDs and stream ids come out in decimal, as JSON has no hexadecimal numbers: 0x1ff is 511,
  // 0xe0 is 224 and 0xbd is 189. The empty language of the first stream becomes null, not an empty
  // string.
  r.streams = {{0x1ff, 0xe0, 5623, 1121015300, 0, ""}, {0x201, 0xbd, 448, 48001536, 3, "deu"}};
  r.silent_pids = {0x2ff, 0x300};
  r.last_message = "video pts jump =       10.0 s, followed";
  // Compares the complete text, so the order of the keys and the single line end after the object
  // are fixed too.
  EXPECT_EQ(format_status_json(r),
            "{\"state\":\"recording\",\"process_id\":4711,\"time\":1766732400,\"elapsed\":754,\"seconds_left\":4646,"
            "\"file\":\"/video/news_2.vob\",\"files\":2,\"bytes_written\":4294967296,\"gaps\":1,\"streams\":["
            "{\"pid\":511,\"stream_id\":224,\"kbit_s\":5623,\"bytes_received\":1121015300,\"datagrams_lost\":0,\"language\":null},"
            "{\"pid\":513,\"stream_id\":189,\"kbit_s\":448,\"bytes_received\":48001536,\"datagrams_lost\":3,\"language\":\"deu\"}],"
            "\"silent_pids\":[767,768],\"last_message\":\"video pts jump =       10.0 s, followed\",\"exit_status\":null}\n");
}

// Fields left at their defaults show which values mean "none": no limit, file, gap count, message
// or exit status gives null, but the empty list of silent PIDs stays an empty array.
TEST(StatusJson, WhatIsNotThereIsNull) {
  status_report r;  // starting: nothing written, no limit, TCP, no -retry, no message
  r.process_id = 12;
  // A loss count of -1 becomes null, whereas the 0 in the full report above is printed as a
  // number.
  r.streams = {{0x1ff, 0, 0, 0, -1, ""}};
  EXPECT_EQ(format_status_json(r),
            "{\"state\":\"starting\",\"process_id\":12,\"time\":0,\"elapsed\":0,\"seconds_left\":null,\"file\":null,"
            "\"files\":0,\"bytes_written\":0,\"gaps\":null,\"streams\":[{\"pid\":511,\"stream_id\":0,\"kbit_s\":0,"
            "\"bytes_received\":0,\"datagrams_lost\":null,\"language\":null}],\"silent_pids\":[],\"last_message\":null,\"exit_status\":null}\n");
}

TEST(StatusJson, StateNames) {
  const std::pair<recording_state, const char*> cases[] = {
      {recording_state::starting, "{\"state\":\"starting\","},
      {recording_state::recording, "{\"state\":\"recording\","},
      {recording_state::waiting_for_receiver, "{\"state\":\"waiting for the receiver\","},
      {recording_state::ended, "{\"state\":\"ended\","},
  };
  for (const auto& [state, start] : cases) {
    status_report r;
    r.state = state;
    // rfind from position 0 can match only at the very start, so it returns 0 for the right
    // beginning and npos otherwise. The rest of the object is not compared.
    EXPECT_EQ(format_status_json(r).rfind(start, 0), 0u) << start;
  }
}

using qtest::names_in;

// The second text is shorter on purpose: written over the first without cutting it, the end of the
// longer object would remain.
TEST(StatusFileReplace, ReplacesTheWholeFileAndLeavesNothingElse) {
  qtest::TempDir dir;
  const std::string path = dir.file("status.json");
  ASSERT_TRUE(status_file::replace_file(path.c_str(), "{\"a\":1}\n"));
  ASSERT_TRUE(status_file::replace_file(path.c_str(), "{}\n"));
  EXPECT_EQ(qtest::read_text_file(path), "{}\n") << "the shorter object replaced the longer one";
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"status.json"}) << "no temporary file left";
}

TEST(StatusFileReplace, AFolderThatIsNotThereFailsWithItsReason) {
  qtest::TempDir dir;
  const std::string path = dir.file("missing/status.json");
  // Cleared first, so that ENOENT can only come from the call under test.
  errno = 0;
  EXPECT_FALSE(status_file::replace_file(path.c_str(), "{}\n"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// The target is an existing folder, so the replacement cannot succeed. The listing afterwards must
// hold the folder alone, which also covers the clean-up on the failing path.
TEST(StatusFileReplace, ANameThatIsAFolderFailsAndLeavesNoTemporaryFile) {
  qtest::TempDir dir;
  const std::string path = dir.file("taken");
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_FALSE(status_file::replace_file(path.c_str(), "{}\n"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
}

}  // namespace
