// The settings a successful scan leaves behind, checked in this process: every field of the loop
// parameters, the output mode and the process-wide settings, against the defaults plus what the
// case changes. Nothing may go to standard error unless the case says so.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/run_settings.h"

namespace {

// Holds the settings expected after a scan, starting from the program's defaults. Each table row
// changes only the fields its options should affect; the test then scans the same options and
// compares every field listed here with the loop parameters, the output mode and the process-wide
// settings. Those last ones are globals that outlive a scan, so they are put back around each
// case. A second test checks only the result of the scan and which output channel it wrote to.
struct settings {
  std::vector<int> pids;
  std::string host = "receiver";
  int port = 31338;
  int udp_port = 0;
  bool log = false;
  bool debug = false;
  int64_t max_file_bytes = 1070596095;  // 0x3FFFFFFF less 3 MiB of margin
  bool quiet = false;
  int max_seconds = 86400;
  int mode = 0;
  std::string basename = "vts_01_";
  std::string extension = "vob";
  bool realtime = true;
  bool no_stop = false;
  bool core = false;
  bool loop = false;
  bool dvd = false;
  int retry_minutes = 0;
  bool audio_only = false;
  std::vector<std::string> languages;  // per PID, "" for none
  int chapter_minutes = 5;
};

// Puts the process-wide settings back to the same values that the expected settings start from. A
// default changed in one place must be changed in the other too, or cases that never touch that
// option fail. An option that sets a further global needs a line here, otherwise its value leaks
// into the next case.
void reset_process_settings() {
  std::strcpy(output_basename, "vts_01_");
  std::strcpy(output_extension, "vob");
  realtime_read = true;
  no_stop_sectionsd = false;
  core_on_fatal = false;
  loop_files = false;
  audio_pids_only = false;
}

// One row: the arguments without the program name, the edit that turns the defaults into the
// expected settings, and the exact text expected on standard error.
struct scan_case {
  const char* name;
  std::vector<std::string> args;
  std::function<void(settings&)> change;
  // Left out in most rows, which then demand that the scan prints nothing to standard error.
  std::string err = "";
};
// Prints the case name on failure, since the function member has no readable form.
void PrintTo(const scan_case& c, std::ostream* os) { *os << c.name; }

class ScanCommandLine : public testing::TestWithParam<scan_case> {
 protected:
  // The reset before the case guards against globals left by other tests in the process; the one
  // after it keeps this case's options from reaching them.
  void SetUp() override { reset_process_settings(); }
  void TearDown() override { reset_process_settings(); }
};

TEST_P(ScanCommandLine, SetsWhatTheOptionsSay) {
  const scan_case& c = GetParam();
  // The strings own the characters that argv points to. All of them must be in place before the
  // first pointer is taken, because growing the vector would move the strings and leave the
  // pointers dangling.
  std::vector<std::string> storage = {"quorix"};
  storage.insert(storage.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  // Ends the list as main receives it, with argv[argc] null. The count passed below comes from
  // storage, so the null is not counted as an argument.
  argv.push_back(nullptr);

  settings expected;
  c.change(expected);
  command_line cl;
  // Only the scan runs between the start and the end of the capture, so the text compared is its
  // own.
  testing::internal::CaptureStderr();
  const scan_result result = scan_command_line(static_cast<int>(storage.size()), argv.data(), cl);
  // Compared before the result is asserted, so that a refused command line also shows its message
  // in the test output.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  // Ends the case here if the scan refused the arguments, as comparing the settings would then
  // only add noise.
  ASSERT_EQ(result, scan_result::record);

  const loop_parameters& p = cl.params;
  // Only the first pid_count entries are compared, so both the number of PIDs and their order
  // count.
  EXPECT_EQ(std::vector<int>(p.pid_list, p.pid_list + p.pid_count), expected.pids);
  // Made a std::string so that the characters are compared; two char pointers would be compared by
  // address.
  EXPECT_EQ(std::string(p.host_name), expected.host);
  EXPECT_EQ(p.stream_port, expected.port);
  EXPECT_EQ(p.udp_port, expected.udp_port);
  EXPECT_EQ(p.log_input, expected.log);
  EXPECT_EQ(p.debug_output, expected.debug);
  EXPECT_EQ(p.max_file_bytes, expected.max_file_bytes);
  EXPECT_EQ(p.quiet, expected.quiet);
  EXPECT_EQ(p.max_seconds, expected.max_seconds);
  EXPECT_EQ(cl.output_mode, expected.mode);
  EXPECT_EQ(std::string(output_basename), expected.basename);
  EXPECT_EQ(std::string(output_extension), expected.extension);
  EXPECT_EQ(realtime_read, expected.realtime);
  EXPECT_EQ(no_stop_sectionsd, expected.no_stop);
  EXPECT_EQ(core_on_fatal, expected.core);
  EXPECT_EQ(loop_files, expected.loop);
  EXPECT_EQ(p.dvd_video, expected.dvd);
  EXPECT_EQ(p.retry_minutes, expected.retry_minutes);
  EXPECT_EQ(audio_pids_only, expected.audio_only);
  // Collects one code per PID in the order of the list, so a language attached to the wrong PID
  // shows up as a difference.
  std::vector<std::string> languages;
  for (int i = 0; i < p.pid_count; ++i) languages.emplace_back(p.pid_language[i].three_letter);
  // A row that names no languages expects an empty one for each PID. With two PIDs the empty list
  // becomes two empty strings, which is what the loop above collects when no code was given.
  if (expected.languages.empty()) expected.languages.resize(expected.pids.size());
  EXPECT_EQ(languages, expected.languages);
  EXPECT_EQ(p.chapter_minutes, expected.chapter_minutes);
}

// The longest base name taken has 229 characters; one of 230 is ignored without a message and the
// earlier name stays. For the extension the last length taken is 19, and 20 keeps the default.
// Each string has its own letter, so a failure tells which of them arrived.
const std::string k229(229, 'b');
const std::string k230(230, 'c');
const std::string k19(19, 'e');
const std::string k20(20, 'f');

// With -s the limit is the megabytes less 3145728 bytes: 5 gives 5242880 - 3145728 = 2097152. For
// 0 it is that of 1048576 MB, 1099508482048. Sizes 1 to 4 and negative ones are ignored with a
// message, and the earlier limit stays. The LL suffix keeps the large products out of int
// overflow. For -m, 35791394 minutes are 2147483640 s, the last whole minute that fits a 32-bit
// int. A -udp without a number takes port 30000, and two PIDs allow at most 65534, one less than a
// single PID.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanCommandLine,
    testing::Values(
        scan_case{"two_pids_quiet", {"-p", "1ff", "2a0", "-q"}, [](settings& s) { s.pids = {0x1ff, 0x2a0}; s.quiet = true; }},
        scan_case{"languages", {"-p", "1ff", "200:deu", "0x201:ger", "202", "203:und"},
                  [](settings& s) {
                    // PIDs are read as hexadecimal with or without 0x, also when a language
                    // follows the colon. The code is kept as typed: "ger" stays "ger" and is not
                    // turned into "deu". PIDs without a code keep an empty entry, so that the
                    // positions still match.
                    s.pids = {0x1ff, 0x200, 0x201, 0x202, 0x203};
                    s.languages = {"", "deu", "ger", "", "und"};
                  }},
        scan_case{"chapters", {"-p", "1ff", "-chapters", "0"}, [](settings& s) { s.pids = {0x1ff}; s.chapter_minutes = 0; }},
        scan_case{"chapters_ten", {"-chapters", "10", "-p", "1ff"}, [](settings& s) { s.pids = {0x1ff}; s.chapter_minutes = 10; }},
        scan_case{"hex_prefix", {"-p", "0x1ff", "1FF"}, [](settings& s) { s.pids = {0x1ff, 0x1ff}; }},
        scan_case{"pid_range_ends", {"-p", "0", "1fff", "0X1FFF", "0x0", "001ff"},
                  [](settings& s) { s.pids = {0, 0x1fff, 0x1fff, 0, 0x1ff}; }},
        scan_case{"second_p_restarts", {"-p", "1ff", "2a0", "-p", "3ff"}, [](settings& s) { s.pids = {0x3ff}; }},
        scan_case{"ten_pids", {"-p", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a"},
                  [](settings& s) { s.pids = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }},
        scan_case{"udp_port", {"-p", "1", "-udp", "4000"}, [](settings& s) { s.pids = {1}; s.udp_port = 4000; }},
        scan_case{"udp_1024", {"-udp", "1024", "-p", "1"}, [](settings& s) { s.pids = {1}; s.udp_port = 1024; }},
        scan_case{"udp_last", {"-p", "1", "-udp"}, [](settings& s) { s.pids = {1}; s.udp_port = 30000; }},
        scan_case{"udp_highest_for_one_pid", {"-p", "1", "-udp", "65535"},
                  [](settings& s) { s.pids = {1}; s.udp_port = 65535; }},
        scan_case{"udp_highest_for_two_pids", {"-p", "1", "2", "-udp", "65534"},
                  [](settings& s) { s.pids = {1, 2}; s.udp_port = 65534; }},
        scan_case{"udp_before_option", {"-p", "1", "-udp", "-q"},
                  [](settings& s) { s.pids = {1}; s.udp_port = 30000; s.quiet = true; }},
        scan_case{"m_0_records", {"-p", "1", "-m", "0"}, [](settings& s) { s.pids = {1}; s.max_seconds = 0; }},
        scan_case{"s_0_no_break", {"-p", "1", "-s", "0"}, [](settings& s) { s.pids = {1}; s.max_file_bytes = 1099508482048; }},
        scan_case{"s_5", {"-p", "1", "-s", "5"}, [](settings& s) { s.pids = {1}; s.max_file_bytes = 2097152; }},
        scan_case{"s_2000", {"-p", "1", "-s", "2000"},
                  [](settings& s) { s.pids = {1}; s.max_file_bytes = 2000LL * 1048576 - 3145728; }},
        scan_case{"s_4_keeps_default", {"-p", "1", "-s", "4"}, [](settings& s) { s.pids = {1}; },
                  "min file size 5 MB ignoring -s\n"},
        scan_case{"s_4_keeps_previous", {"-p", "1", "-s", "10", "-s", "4"},
                  [](settings& s) { s.pids = {1}; s.max_file_bytes = 10LL * 1048576 - 3145728; },
                  "min file size 5 MB ignoring -s\n"},
        scan_case{"s_negative_ignored", {"-p", "1", "-s", "-5"}, [](settings& s) { s.pids = {1}; },
                  "min file size 5 MB ignoring -s\n"},
        scan_case{"s_highest", {"-p", "1", "-s", "2147483647"},
                  [](settings& s) { s.pids = {1}; s.max_file_bytes = 2147483647LL * 1048576 - 3145728; }},
        scan_case{"s_1_ignored", {"-p", "1", "-s", "1"}, [](settings& s) { s.pids = {1}; },
                  "min file size 5 MB ignoring -s\n"},
        scan_case{"m_2", {"-p", "1", "-m", "2"}, [](settings& s) { s.pids = {1}; s.max_seconds = 120; }},
        scan_case{"m_1", {"-p", "1", "-m", "1"}, [](settings& s) { s.pids = {1}; s.max_seconds = 60; }},
        scan_case{"m_signed_and_leading_zeros", {"-p", "1", "-m", "+007"}, [](settings& s) { s.pids = {1}; s.max_seconds = 420; }},
        scan_case{"m_highest", {"-p", "1", "-m", "35791394"},
                  [](settings& s) { s.pids = {1}; s.max_seconds = 35791394 * 60; }},
        scan_case{"retry_1", {"-retry", "1", "-p", "1"}, [](settings& s) { s.pids = {1}; s.retry_minutes = 1; }},
        scan_case{"retry_highest", {"-retry", "35791394", "-p", "1"},
                  [](settings& s) { s.pids = {1}; s.retry_minutes = 35791394; }},
        scan_case{"retry_5", {"-p", "1", "-retry", "5"}, [](settings& s) { s.pids = {1}; s.retry_minutes = 5; }},
        scan_case{"o_229_taken", {"-p", "1", "-o", k229}, [](settings& s) { s.pids = {1}; s.basename = k229; }},
        scan_case{"o_230_ignored", {"-p", "1", "-o", "first_", "-o", k230}, [](settings& s) { s.pids = {1}; s.basename = "first_"; }},
        scan_case{"o_dash", {"-o", "-", "-p", "1"}, [](settings& s) { s.pids = {1}; s.basename = "-"; }},
        scan_case{"e_19_taken", {"-p", "1", "-e", k19}, [](settings& s) { s.pids = {1}; s.extension = k19; }},
        scan_case{"e_20_ignored", {"-p", "1", "-e", k20}, [](settings& s) { s.pids = {1}; }},
        scan_case{"pes", {"-p", "1", "-pes"}, [](settings& s) { s.pids = {1}; s.mode = 1; }},
        scan_case{"raw", {"-p", "200", "201", "-raw"}, [](settings& s) { s.pids = {0x200, 0x201}; s.mode = 2; s.audio_only = true; }},
        scan_case{"pes_twice", {"-pes", "-p", "1", "-pes"}, [](settings& s) { s.pids = {1}; s.mode = 1; }},
        scan_case{"host_and_port", {"-host", "box.lan", "-port", "8001", "-p", "1"},
                  [](settings& s) { s.pids = {1}; s.host = "box.lan"; s.port = 8001; }},
        scan_case{"port_range_ends", {"-p", "1", "-port", "65535", "-port", "1"}, [](settings& s) { s.pids = {1}; s.port = 1; }},
        scan_case{"port_highest", {"-p", "1", "-port", "65535"}, [](settings& s) { s.pids = {1}; s.port = 65535; }},
        scan_case{"dvd_video_only", {"-dvd", "-p", "1ff"}, [](settings& s) { s.pids = {0x1ff}; s.dvd = true; }},
        scan_case{"dvd_eight_audio_pids", {"-p", "1ff", "1", "2", "3", "4", "5", "6", "7", "8", "-dvd"},
                  [](settings& s) { s.pids = {0x1ff, 1, 2, 3, 4, 5, 6, 7, 8}; s.dvd = true; }},
        scan_case{"nine_audio_pids_without_dvd", {"-p", "1ff", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
                  [](settings& s) { s.pids = {0x1ff, 1, 2, 3, 4, 5, 6, 7, 8, 9}; }},
        scan_case{"dvd_with_pes", {"-p", "1ff", "2", "-dvd", "-pes"},
                  [](settings& s) { s.pids = {0x1ff, 2}; s.dvd = true; s.mode = 1; }},
        scan_case{"every_flag", {"-p", "1", "-log", "-debug", "-nos", "-core", "-loop", "-nort", "-1ptspergop", "-nonfos", "-b", "7", "-n", "8"},
                  [](settings& s) {
                    // The last four options, -1ptspergop, -nonfos, -b and -n, are accepted but
                    // change none of the compared fields. The single PID also shows that 7 and 8
                    // are taken as the values of -b and -n and not as further PIDs.
                    s.pids = {1};
                    s.log = s.debug = s.no_stop = s.core = s.loop = true;
                    // The only flag here that clears a setting: -nort turns off what is on by
                    // default.
                    s.realtime = false;
                  }}),
    [](const testing::TestParamInfo<scan_case>& info) { return std::string(info.param.name); });

// What the scan tells the program entry to do: record, end with status 255 after an error or -h,
// or end with status 0 after --help or --version (their texts are checked through the binary).
TEST(ScanResult, RecordErrorOrShown) {
  // Rows worth noting: -m 0 is a valid recording while -m -1 is an error, and -pes with -raw is
  // refused. In the -udp row the port fits the one PID given before it, but the later -p replaces
  // the list with two, so the check has to hold for the final list. A valid PID list before --help
  // does not start a recording.
  const struct {
    std::vector<std::string> args;
    scan_result expected;
  } cases[] = {
      {{"-p", "1ff"}, scan_result::record},
      {{"-p", "1ff", "zz"}, scan_result::command_line_error},
      {{"-p", "1ff", "-m", "-1"}, scan_result::command_line_error},
      {{"-p", "1ff", "-m", "0"}, scan_result::record},
      {{"-pes", "-raw", "-p", "1ff"}, scan_result::command_line_error},
      {{"-p", "1ff", "-udp", "65535", "-p", "1", "2"}, scan_result::command_line_error},
      {{"-h"}, scan_result::command_line_error},
      {{"-p", "1ff", "--help"}, scan_result::shown},
      {{"--version", "-x"}, scan_result::shown},
  };
  for (const auto& c : cases) {
    // A plain TEST has no fixture to do this, and every pass of the loop scans into the same
    // globals.
    reset_process_settings();
    std::vector<std::string> storage = {"quorix"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Fresh in each pass, so no PID or mode from the previous row can alter the result.
    command_line cl;
    // Both channels are captured together and both are read back before the first check, so a
    // failure report is not swallowed by a capture still running.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const scan_result result = scan_command_line(static_cast<int>(storage.size()), argv.data(), cl);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // storage[1] is the first argument, used to name the row; every row has at least one. The
    // captured error text is added to show why a scan was refused.
    EXPECT_EQ(result, c.expected) << storage[1] << " ...: " << err;
    // Whatever the scan decided is said on exactly one of the two channels, or on none for a recording.
    EXPECT_EQ(out.empty(), c.expected != scan_result::shown) << storage[1];
    // An error must come with a message, and a recording or a shown text must leave standard error
    // empty.
    EXPECT_EQ(err.empty(), c.expected != scan_result::command_line_error) << storage[1];
  }
  // Leaves the defaults behind for tests that run later in the same process. The checks in the
  // loop are all EXPECT, which do not return early, so this line is reached after a failure too.
  reset_process_settings();
}

}  // namespace
