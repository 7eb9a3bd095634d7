// The command line through the binary: every error ends the process with status 255 and its exact
// message before anything else happens, and the failures of the first connection end it with
// status 1. Each run happens in a directory of its own, which must stay empty.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/version.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A status of -1 is left when the pipes cannot be made and run returns early. It is neither an
// exit status nor a signal value, so it matches no status a test expects.
struct run_result {
  int status = -1;  // exit status, or 1000 + signal number
  std::string out;
  std::string err;
};

// Runs the program (looked up in PATH unless it has a slash) with cwd set in the child only.
run_result run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC closes these descriptors when the program is executed. The copies that dup2 makes do
  // not carry the flag, so the program holds the write ends only as its standard output and
  // standard error.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // A program that reads standard input gets the end of the file at once and cannot wait for a
    // terminal.
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // _exit leaves out the exit handlers and the stdio buffers that fork copied from the test
    // process, which would otherwise run or be written twice. A status of 127 also stands for a
    // program that cannot be executed; no test expects it.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // execvp wants an array of char pointers that ends in a null pointer, with the program's name
    // first. The pointers go into program and args, which outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent gives up its own write ends, because a read reports the end of a pipe only when no
  // write end is open. The loop below would otherwise wait for ever.
  close(out_pipe[1]);
  close(err_pipe[1]);
  run_result r;
  // Both pipes are watched at once. If one were read to its end first, the program could fill the
  // other and block, and each side would wait for the other.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      // A signal may interrupt the wait before there is anything to read; that is no failure, and
      // the wait starts again.
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe keeps its slot with descriptor -1, which poll passes over, so i still picks
      // the right sink. Testing revents against 0 lets a hang-up through as well as data, and the
      // read then finds the end of the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // Output longer than the buffer comes in several pieces, joined in order. Both the end of
      // the pipe (0) and a read error (-1) close the slot.
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  // The wait comes after both pipes are drained, since a program blocked on a full pipe would
  // never end. It is repeated after a signal, because status is filled in only when waitpid
  // succeeds.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with -1 is seen as 255, while a program killed by SIGKILL (9) gives 1009, so a crash
  // cannot pass for an exit status.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return r;
}

// The directory a run happens in, which must stay empty.
class scratch_dir : public qtest::TempDir {
 public:
  // Looks at the directory anew on each call. Hidden files and subdirectories count too, but a
  // file that was made and removed again during the run does not show.
  bool empty() const { return fs::is_empty(path()); }
};

// A TCP port on 127.0.0.1 with a listener that nobody should connect to.
class quiet_listener {
 public:
  // The port is set only when every step has worked, so a port of 0 tells a test that there is no
  // listener.
  quiet_listener() {
    // Non-blocking, so that connected() returns at once when nobody has called; closed on
    // execution, so that the program under test does not inherit the socket.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in a is still 0, which asks the kernel for a free one, so runs side by side do not
    // collide. getsockname then writes the chosen port back into a in network byte order.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~quiet_listener() { close(fd_); }
  int port() const { return port_; }
  bool connected() const {
    // The kernel completes a connection by itself and keeps it in the queue, so accept still finds
    // it after the program has ended. Each call takes one connection off the queue, so a second
    // call may give another answer.
    int c = accept(fd_, nullptr, nullptr);
    if (c >= 0) close(c);
    return c >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Stands before the strings below because they are built in this order and copy it. The messages
// for a missing argument, such as "need extension for -e", come without this hint, so the table
// writes them out in full.
const std::string H = "run 'quorix -h' for usage information\n";
const std::string kNoPid = "need at least one pid\n" + H;
std::string unknown(const std::string& option) { return "unknown option '" + option + "'\n" + H; }
// A value its option refuses: the option, the value and what it must be, then the hint.
std::string refused(const std::string& option, const std::string& value, const std::string& rule) {
  // For -udp with 80 this gives "-udp: '80' is not a UDP port number from 1024 to 65535" and the
  // hint on a line of its own.
  return option + ": '" + value + "' is not " + rule + "\n" + H;
}
// The code is all that follows the first colon of the word: 200:deu:eng is refused for the code
// "deu:eng", and "200:" for an empty one.
std::string language_refused(const std::string& code, const std::string& word) {
  return "-p: '" + code + "' in '" + word + "' is not an ISO 639-2 language code (like deu or ger)\n" + H;
}
const std::string kPortRule = "a port number from 1 to 65535";
const std::string kUdpRule = "a UDP port number from 1024 to 65535";
const std::string kPidRule = "a hexadecimal PID from 0 to 1fff";
// The upper limit keeps the seconds within a signed 32-bit number: 35791394 * 60 is 2147483640,
// and one minute more gives 2147483700, above 2147483647.
const std::string kMinutesRule = "a whole number of minutes from 1 to 35791394";
// Used for -m, which takes 0, while -retry must have at least 1; the two rules differ only in that
// number.
const std::string kRecordingMinutesRule = "a whole number of minutes from 0 to 35791394";
const std::string kMegabytesRule = "a whole number of megabytes from 0 to 2147483647";
const std::string kBothModes = "-pes and -raw cannot be used together\n" + H;
// The first PID does not count as audio: 1ff followed by 1 to 9 makes ten PIDs, which -p allows,
// but nine audio PIDs, one more than -dvd does.
std::string too_many_for_dvd(int audio) {
  return "-dvd allows at most 8 audio pids, " + std::to_string(audio) + " given\n" + H;
}

// The usage text after its banner and the empty line that ends the banner.
const char* const kUsageLines[] = {
    "------- mandatory options: ---------",
    "-p <pid1> <pid2> <pidn> video and audio pids to receive [none]",
    "               <pid>:<lang> with the ISO 639-2 language (200:deu)",
    "",
    "------- basic options: -------------",
    "-host <host>   hostname or ip address [receiver]",
    "-port <port>   port number [31338]",
    "-o <path>      path/basename of output files [vts_01_]",
    "-o -           output to stdout",
    "-e <extension> extension of output files [vob]",
    "-m <minutes>   number of minutes to record [24 h]",
    "-s <megabyte>  maximum size per recorded file [1024] 0 = no break",
    "-q             be quiet",
    "--help         this text on standard output",
    "--version      the version on standard output",
    "",
    "------- advanced options: ----------",
    "-pes           write PES (1 video, n audio)",
    "               streams in different files",
    "-raw           write raw audio frames",
    "-log           writes raw input stream to \"log.n\"",
    "-nos           No stop of sectionsd",
    "-core          generate core dump if error exit",
    "-debug         generate debug information",
    "-loop          Looping output files basename1/2",
    "-udp [uport]   UDP Streaming, (experimental)[30000]",
    "-nort          Disable Real Time Scheduling for read threads",
    "-dvd           DVD-Video: navigation packs, at most 8 audio pids",
    "-chapters <m>  -dvd project file: a chapter every <m> minutes [5]",
    "-retry <min>   when the receiver drops out, connect again for up to",
    "               <min> minutes and go on in the next file",
    "-status <file> keep the state of the recording in <file> (JSON)",
    "",
    "------- handled signals: -----------",
    "SIGUSR2        force write to next file",
    "",
    "values in square brackets indicate default settings if available",
};
// Marks a case whose output goes to expect_usage and is not compared as it stands. It is
// recognised by its content, so it may be copied into a std::string.
constexpr const char* kUsage = "<usage>";

struct cli_case {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;  // "{port}" stands for the port of a listener that must stay unused
  std::string err;                // exact standard error, or kUsage
  int status;
};
// GoogleTest finds this through the argument's namespace and shows the case by its name, not as a
// dump of its bytes.
void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

// Compares from the end, because the wording of the banner is left open: the option lines must
// match exactly, and what stands before them need only have the shape of a banner.
void expect_usage(const std::string& err) {
  std::string tail;
  for (const char* line : kUsageLines) tail += std::string(line) + "\n";
  // Guards the subtractions below, which would wrap around for a text shorter than tail. A failure
  // leaves only this function; the calling test goes on with its other checks.
  ASSERT_GT(err.size(), tail.size() + 2) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
  const std::string banner = err.substr(0, err.size() - tail.size());
  EXPECT_GE(banner.size(), 3u);
  // This check and the next hold together: the text ends in an empty line, and that is the first
  // one in it. For a banner of "quorix\n\n", 8 characters long, the pair is found at 6, which is 8
  // - 2.
  EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n") << "banner and empty line: " << banner;
  EXPECT_EQ(banner.find("\n\n"), banner.size() - 2) << "one banner block: " << banner;
  // The command line accepts these four options, but the usage must not mention them. The blank
  // after -n is needed, since "-n" alone would be found in -nos and -nort.
  for (const char* hidden : {"-b ", "-n ", "-1ptspergop", "-nonfos"}) {
    EXPECT_EQ(err.find(hidden), std::string::npos) << hidden;
  }
}

// Both error tables, Table and BadValues, run through the one test body of this suite, so a check
// added there applies to the cases of both.
class CommandLineErrors : public testing::TestWithParam<cli_case> {};

// Runs quorix in dir with "{port}" in args standing for the listener's port.
run_result run_at(const scratch_dir& dir, const quiet_listener& listener, std::vector<std::string> args) {
  // args is a copy, so the case in the table keeps its placeholder. Only an argument that is
  // "{port}" as a whole is replaced; the number is not known before the listener exists.
  for (std::string& a : args) {
    if (a == "{port}") a = std::to_string(listener.port());
  }
  return run(QUORIX_BINARY, args, dir.path());
}

TEST_P(CommandLineErrors, EndBeforeAnythingElseHappens) {
  const cli_case& c = GetParam();
  scratch_dir dir;
  ASSERT_FALSE(dir.path().empty());
  quiet_listener listener;
  // Without a listener connected() would be false whatever the program did, and the last check
  // would prove nothing.
  ASSERT_NE(listener.port(), 0);
  run_result r = run_at(dir, listener, c.args);
  EXPECT_EQ(r.status, c.status);
  if (c.err == kUsage) {
    expect_usage(r.err);
  } else {
    EXPECT_EQ(r.err, c.err);
  }
  // This holds for the usage cases as well: -h writes its text to standard error.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(dir.empty()) << "files were created";
  // Asked after run has waited for the program to end, so a connection made late in the run is
  // counted too.
  EXPECT_FALSE(listener.connected()) << "a connection was made";
}

// -nos and the listener as the receiver: a recording would connect to it.
std::vector<std::string> at_listener(std::vector<std::string> rest) {
  // The case's own words come last, so it can still end in an option whose argument is missing, as
  // "-m" does in error_with_reachable_receiver.
  std::vector<std::string> out = {"-nos", "-host", "127.0.0.1", "-port", "{port}"};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The expected texts follow from reading the words left to right and stopping at the first error:
// -x before -h is an unknown option, -h before -x shows the usage. An option that needs a value
// takes the next word even when it looks like an option, so in "-o -p 1ff" the -p is a file name
// and 1ff is unknown. A missing PID is reported only when the words themselves are in order, so
// "-o" alone asks for its filename.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(
        cli_case{"no_arguments", {}, kNoPid, 255},
        cli_case{"p_without_pids", {"-p"}, kNoPid, 255},
        cli_case{"p_followed_by_option", {"-p", "-q"}, kNoPid, 255},
        cli_case{"second_p_restarts_the_list", {"-p", "1ff", "2a0", "-p"}, kNoPid, 255},
        cli_case{"ten_pids_then_missing_extension", {"-p", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "-e"},
                 "need extension for -e\n", 255},
        cli_case{"udp_below_1024", {"-p", "1ff", "-udp", "80"}, refused("-udp", "80", kUdpRule), 255},
        cli_case{"udp_1023", {"-p", "1ff", "-udp", "1023"}, refused("-udp", "1023", kUdpRule), 255},
        cli_case{"udp_1024_taken", {"-udp", "1024"}, kNoPid, 255},
        cli_case{"udp_last", {"-udp"}, kNoPid, 255},
        cli_case{"unknown_option", {"-p", "1ff", "-x"}, unknown("-x"), 255},
        cli_case{"ox_is_unknown", {"-ox"}, unknown("-ox"), 255},
        cli_case{"lone_dash", {"-p", "1ff", "-"}, unknown("-"), 255},
        cli_case{"h_after_unknown", {"-x", "-h"}, unknown("-x"), 255},
        cli_case{"unknown_after_h", {"-h", "-x"}, kUsage, 255},
        cli_case{"h", {"-h"}, kUsage, 255},
        cli_case{"h_with_pid", {"-p", "1ff", "-h"}, kUsage, 255},
        cli_case{"host_last", {"-p", "1ff", "-host"}, "need argument for -host\n", 255},
        cli_case{"port_last", {"-p", "1ff", "-port"}, "need argument for -port\n", 255},
        cli_case{"o_last", {"-p", "1ff", "-o"}, "need filename for -o\n", 255},
        cli_case{"status_last", {"-p", "1ff", "-status"}, "need filename for -status\n", 255},
        cli_case{"e_last", {"-p", "1ff", "-e"}, "need extension for -e\n", 255},
        cli_case{"m_last", {"-p", "1ff", "-m"}, "need number of minutes for -m\n", 255},
        cli_case{"retry_last", {"-p", "1ff", "-retry"}, "need number of minutes for -retry\n", 255},
        cli_case{"chapters_last", {"-p", "1ff", "-chapters"}, "need number of minutes for -chapters\n", 255},
        cli_case{"s_last", {"-p", "1ff", "-s"}, "need max size in MB argument for -s\n", 255},
        cli_case{"b_last", {"-p", "1ff", "-b"}, "need argument for -b\n", 255},
        cli_case{"n_last", {"-p", "1ff", "-n"}, "need argument for -n\n", 255},
        cli_case{"argument_missing_without_pid", {"-o"}, "need filename for -o\n", 255},
        // Ten PIDs are the limit: the eleventh is named as a PID too many, not as an option.
        cli_case{"eleven_pids", {"-p", "1ff", "200", "201", "202", "203", "204", "205", "206", "207", "208", "209"},
                 "-p allows at most 10 pids, 11 given\n" + H, 255},
        cli_case{"twelve_pids_then_an_option",
                 {"-p", "1ff", "200", "201", "202", "203", "204", "205", "206", "207", "208", "209", "20a", "-q"},
                 "-p allows at most 10 pids, 12 given\n" + H, 255},
        cli_case{"s_4_ignored_then_no_pid", {"-s", "4"}, "min file size 5 MB ignoring -s\n" + kNoPid, 255},
        cli_case{"s_4_then_s_last", {"-p", "1ff", "-s", "4", "-s"},
                 "min file size 5 MB ignoring -s\nneed max size in MB argument for -s\n", 255},
        cli_case{"o_takes_an_option_like_name", {"-o", "-q"}, kNoPid, 255},
        cli_case{"o_takes_p", {"-o", "-p", "1ff"}, unknown("1ff"), 255},
        cli_case{"host_takes_h", {"-host", "-h"}, kNoPid, 255},
        cli_case{"port_takes_p", {"-port", "-p", "1ff"}, refused("-port", "-p", kPortRule), 255},
        cli_case{"e_takes_x", {"-e", "-x"}, kNoPid, 255},
        cli_case{"m_takes_x", {"-m", "-x"}, refused("-m", "-x", kRecordingMinutesRule), 255},
        cli_case{"s_takes_x", {"-s", "-x"}, refused("-s", "-x", kMegabytesRule), 255},
        cli_case{"b_takes_h", {"-b", "-h"}, kNoPid, 255},
        cli_case{"n_takes_p", {"-n", "-p", "1ff"}, unknown("1ff"), 255},
        cli_case{"ignored_options_accepted", {"-p", "1ff", "-1ptspergop", "-nonfos", "-b", "3", "-n", "4", "-x"},
                 unknown("-x"), 255},
        cli_case{"flags_then_unknown", {"-p", "1ff", "-log", "-pes", "-raw", "-q", "-debug", "-loop", "-nort", "-core", "-y"},
                 unknown("-y"), 255},
        cli_case{"dvd_nine_audio_pids", at_listener({"-dvd", "-p", "1ff", "1", "2", "3", "4", "5", "6", "7", "8", "9"}),
                 too_many_for_dvd(9), 255},
        cli_case{"dvd_after_nine_audio_pids", at_listener({"-p", "1ff", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-dvd"}),
                 too_many_for_dvd(9), 255},
        cli_case{"dvd_without_pid", {"-dvd"}, kNoPid, 255},
        cli_case{"dvd_then_unknown", {"-dvd", "-p", "1ff", "-dvdx"}, unknown("-dvdx"), 255},
        cli_case{"error_with_reachable_receiver", at_listener({"-p", "1ff", "-m"}), "need number of minutes for -m\n",
                 255},
        cli_case{"usage_with_reachable_receiver", at_listener({"-p", "1ff", "-h"}), kUsage, 255},
        cli_case{"unknown_with_reachable_receiver", at_listener({"-p", "1ff", "-log", "-z"}), unknown("-z"), 255}),
    [](const testing::TestParamInfo<cli_case>& info) { return std::string(info.param.name); });

// Every value that is not a whole number in its option's range, with a receiver listening: the
// error names the option and the value, nothing is connected and no file is created.
INSTANTIATE_TEST_SUITE_P(
    BadValues, CommandLineErrors,
    testing::Values(
        cli_case{"language_two_letters", at_listener({"-p", "1ff", "200:de"}), language_refused("de", "200:de"), 255},
        cli_case{"language_upper_case", at_listener({"-p", "1ff", "200:DEU"}), language_refused("DEU", "200:DEU"), 255},
        cli_case{"language_unknown", at_listener({"-p", "1ff", "201:xyz"}), language_refused("xyz", "201:xyz"), 255},
        cli_case{"language_empty", at_listener({"-p", "1ff", "200:"}), language_refused("", "200:"), 255},
        cli_case{"language_second_colon", at_listener({"-p", "1ff", "200:deu:eng"}),
                 language_refused("deu:eng", "200:deu:eng"), 255},
        cli_case{"language_bad_pid", at_listener({"-p", "1ff", "2g0:deu"}), refused("-p", "2g0:deu", kPidRule), 255},
        cli_case{"language_pid_too_high", at_listener({"-p", "2000:deu"}), refused("-p", "2000:deu", kPidRule), 255},
        cli_case{"language_without_pid", at_listener({"-p", ":deu"}), refused("-p", ":deu", kPidRule), 255},
        cli_case{"teletext_page_too_high", at_listener({"-p", "1ff", "203/999:deu"}),
                 "-p: '203/999': page '999' is not a teletext page from 100 to 899\n" + H, 255},
        cli_case{"teletext_page_twice", at_listener({"-p", "1ff", "203/888,888"}),
                 "-p: '203/888,888': page 888 is given twice\n" + H, 255},
        cli_case{"teletext_page_bad_pid", at_listener({"-p", "1ff", "2g3/888"}),
                 "-p: '2g3/888': PID '2g3' is not hexadecimal from 0 to 1fff\n" + H, 255},
        cli_case{"teletext_page_language", at_listener({"-p", "1ff", "203/888:de"}), language_refused("de", "203/888:de"), 255},
        cli_case{"chapters_negative", at_listener({"-p", "1ff", "-chapters", "-1"}),
                 refused("-chapters", "-1", "a whole number of minutes from 0 to 35791394"), 255},
        cli_case{"chapters_letters", at_listener({"-p", "1ff", "-chapters", "five"}),
                 refused("-chapters", "five", "a whole number of minutes from 0 to 35791394"), 255},
        cli_case{"m_letters", at_listener({"-p", "1ff", "-m", "abc"}), refused("-m", "abc", kRecordingMinutesRule), 255},
        cli_case{"m_empty", at_listener({"-p", "1ff", "-m", ""}), refused("-m", "", kRecordingMinutesRule), 255},
        cli_case{"m_trailing_word", at_listener({"-p", "1ff", "-m", "3min"}), refused("-m", "3min", kRecordingMinutesRule), 255},
        cli_case{"m_leading_blank", at_listener({"-p", "1ff", "-m", " 3"}), refused("-m", " 3", kRecordingMinutesRule), 255},
        cli_case{"m_fraction", at_listener({"-p", "1ff", "-m", "1.5"}), refused("-m", "1.5", kRecordingMinutesRule), 255},
        cli_case{"m_negative", at_listener({"-p", "1ff", "-m", "-5"}), refused("-m", "-5", kRecordingMinutesRule), 255},
        cli_case{"m_beyond_32_bit_seconds", at_listener({"-p", "1ff", "-m", "35791395"}),
                 refused("-m", "35791395", kRecordingMinutesRule), 255},
        cli_case{"m_huge", at_listener({"-p", "1ff", "-m", "99999999999999999999"}),
                 refused("-m", "99999999999999999999", kRecordingMinutesRule), 255},
        cli_case{"retry_letters", at_listener({"-p", "1ff", "-retry", "ten"}), refused("-retry", "ten", kMinutesRule), 255},
        cli_case{"retry_zero", at_listener({"-retry", "0", "-p", "1ff"}), refused("-retry", "0", kMinutesRule), 255},
        cli_case{"retry_negative", at_listener({"-p", "1ff", "-retry", "-3"}), refused("-retry", "-3", kMinutesRule), 255},
        cli_case{"s_letters", at_listener({"-p", "1ff", "-s", "abc"}), refused("-s", "abc", kMegabytesRule), 255},
        cli_case{"s_trailing_word", at_listener({"-p", "1ff", "-s", "5x"}), refused("-s", "5x", kMegabytesRule), 255},
        cli_case{"s_too_big", at_listener({"-p", "1ff", "-s", "2147483648"}),
                 refused("-s", "2147483648", kMegabytesRule), 255},
        cli_case{"s_empty", at_listener({"-p", "1ff", "-s", ""}), refused("-s", "", kMegabytesRule), 255},
        cli_case{"port_letters", at_listener({"-p", "1ff", "-port", "abc"}), refused("-port", "abc", kPortRule), 255},
        cli_case{"port_zero", at_listener({"-p", "1ff", "-port", "0"}), refused("-port", "0", kPortRule), 255},
        cli_case{"port_above_65535", at_listener({"-p", "1ff", "-port", "65536"}), refused("-port", "65536", kPortRule), 255},
        cli_case{"port_negative", at_listener({"-p", "1ff", "-port", "-7"}), refused("-port", "-7", kPortRule), 255},
        cli_case{"port_like_atoi", at_listener({"-p", "1ff", "-port", " 12x"}), refused("-port", " 12x", kPortRule), 255},
        cli_case{"udp_above_65535", at_listener({"-p", "1ff", "-udp", "65536"}), refused("-udp", "65536", kUdpRule), 255},
        cli_case{"udp_trailing_word", at_listener({"-p", "1ff", "-udp", "4000x"}), refused("-udp", "4000x", kUdpRule), 255},
        cli_case{"udp_no_port_for_the_last_pid", at_listener({"-p", "1ff", "200", "-udp", "65535"}),
                 refused("-udp", "65535", "a UDP port number from 1024 to 65534"), 255},
        cli_case{"udp_ten_pids_need_ten_ports", at_listener({"-udp", "65530", "-p", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a"}),
                 refused("-udp", "65530", "a UDP port number from 1024 to 65526"), 255},
        cli_case{"udp_word_is_left_for_the_scan", at_listener({"-p", "1ff", "-udp", "fast"}), unknown("fast"), 255},
        cli_case{"pid_letters", at_listener({"-p", "1ff", "zz"}), refused("-p", "zz", kPidRule), 255},
        cli_case{"pid_first", at_listener({"-p", "xyz", "200"}), refused("-p", "xyz", kPidRule), 255},
        cli_case{"pid_above_1fff", at_listener({"-p", "2000"}), refused("-p", "2000", kPidRule), 255},
        cli_case{"pid_0x20000", at_listener({"-p", "1ff", "0x20000"}), refused("-p", "0x20000", kPidRule), 255},
        cli_case{"pid_prefix_alone", at_listener({"-p", "0x"}), refused("-p", "0x", kPidRule), 255},
        cli_case{"pid_with_blank", at_listener({"-p", "1ff 200"}), refused("-p", "1ff 200", kPidRule), 255},
        cli_case{"pid_empty", at_listener({"-p", "1ff", ""}), refused("-p", "", kPidRule), 255},
        cli_case{"stray_word_after_pids", at_listener({"-p", "1ff", "200", "news.vob"}), refused("-p", "news.vob", kPidRule), 255},
        cli_case{"pes_and_raw", at_listener({"-p", "200", "-pes", "-raw"}), kBothModes, 255},
        cli_case{"raw_and_pes", at_listener({"-raw", "-p", "200", "-pes"}), kBothModes, 255},
        cli_case{"first_bad_value_is_reported", at_listener({"-m", "x", "-port", "y", "-p", "1ff"}),
                 refused("-m", "x", kRecordingMinutesRule), 255}),
    [](const testing::TestParamInfo<cli_case>& info) { return std::string(info.param.name); });

// "--help" and "--version" answer on standard output and end with status 0; nothing else happens.
struct shown_case {
  const char* name;
  std::vector<std::string> args;
  // There is no field for the status or the error text, because the test demands status 0 and an
  // empty standard error of every case.
  std::string out;  // exact standard output, or kUsage
};
void PrintTo(const shown_case& c, std::ostream* os) { *os << c.name; }

class ShownOnStandardOutput : public testing::TestWithParam<shown_case> {};

TEST_P(ShownOnStandardOutput, EndsWithStatusZero) {
  const shown_case& c = GetParam();
  scratch_dir dir;
  quiet_listener listener;
  // As in the error tests, a listener that could not be set up would make the check for a
  // connection pass without meaning.
  ASSERT_NE(listener.port(), 0);
  run_result r = run_at(dir, listener, c.args);
  EXPECT_EQ(r.status, 0);
  // The usage must have the same form as after -h, but here it is looked for on standard output.
  if (c.out == kUsage) {
    expect_usage(r.out);
  } else {
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.empty()) << "files were created";
  // Some cases name a PID and the listener's port, enough for a recording, so this shows that the
  // answer comes before any connection.
  EXPECT_FALSE(listener.connected()) << "a connection was made";
}

// Built from the program's own version constant, so a new version needs no change here.
const std::string kVersion = std::string("quorix ") + kQuorixVersion + "\n";

// The first option that answers ends the reading: --version before --help prints the version
// alone, and an unknown -x after --version is not reported.
INSTANTIATE_TEST_SUITE_P(
    Table, ShownOnStandardOutput,
    testing::Values(shown_case{"help", {"--help"}, kUsage}, shown_case{"version", {"--version"}, kVersion},
                    shown_case{"help_with_a_recording", at_listener({"-p", "1ff", "--help"}), kUsage},
                    shown_case{"version_with_a_recording", at_listener({"-p", "1ff", "--version", "-x"}), kVersion},
                    shown_case{"first_one_answers", {"--version", "--help"}, kVersion}),
    [](const testing::TestParamInfo<shown_case>& info) { return std::string(info.param.name); });

// A plain test beside the parameterized ones; those run under the name
// Table/ShownOnStandardOutput, so the two suites do not clash.
TEST(ShownOnStandardOutput, HelpIsTheUsageTextOfH) {
  scratch_dir dir;
  const run_result help = run(QUORIX_BINARY, {"--help"}, dir.path());
  const run_result h = run(QUORIX_BINARY, {"-h"}, dir.path());
  // Compares the whole texts, and so also the banner, whose wording expect_usage leaves open.
  EXPECT_EQ(help.out, h.err);
  EXPECT_EQ(h.out, "");
}

TEST(ShownOnStandardOutput, HelpOrVersionAfterAnErrorIsNotReached) {
  scratch_dir dir;
  // The value x is refused before --help is read, so the run ends as an error and standard output
  // stays empty.
  const run_result r = run(QUORIX_BINARY, {"-m", "x", "--help"}, dir.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, refused("-m", "x", kRecordingMinutesRule));
  EXPECT_EQ(r.out, "");
}

// --- the first connection fails: status 1 and the exact message ---

TEST(RunFailure, UnresolvableHost) {
  // In a network namespace of its own, so the look-up asks no name server outside.
  if (std::system("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespaces here";
  scratch_dir dir;
  // The name unshare has no slash and is looked up in PATH. It executes the program in its own
  // place, so the status and both outputs are those of the program.
  run_result r = run("unshare", {"-rn", QUORIX_BINARY, "-nos", "-host", "nonexistent.invalid", "-p", "1ff"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // The reason after "lookup: " is left open, so only the start and the end are compared. The
  // count of two line ends then makes sure that no further line stands between them.
  EXPECT_TRUE(r.err.starts_with("receiver host 'nonexistent.invalid': lookup: ")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\nunable to lookup hostname\n")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_TRUE(dir.empty());
}

struct refused_case {
  const char* name;
  // Added after the PID. The test picks the expected message by the first entry alone, so a new
  // mode may need a new choice there.
  std::vector<std::string> mode;
};
void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class RunFailureRefused : public testing::TestWithParam<refused_case> {};

TEST_P(RunFailureRefused, StreamPortWithoutListener) {
  // Bound but not listening: a connection to it is refused, and no other process can take it.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port of 0 in a lets the kernel choose; the call below reads the choice back for the
  // arguments and the expected message.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  scratch_dir dir;
  // With -nos the stream is the first connection tried. Without it the control request would come
  // first and fail with a message of its own.
  std::vector<std::string> args = {"-nos", "-host", "127.0.0.1", "-port", std::to_string(ntohs(a.sin_port)), "-p", "1ff"};
  args.insert(args.end(), GetParam().mode.begin(), GetParam().mode.end());
  run_result r = run(QUORIX_BINARY, args, dir.path());
  // Closed only after the run, since the open socket is what holds the port.
  close(fd);
  EXPECT_EQ(r.status, 1);
  // An empty mode is tested first because mode[0] does not exist then. The plain run says "video,
  // ", -raw says "audio, ", and -pes names no kind, so its message begins "stream 0 (PID 0x1ff".
  const char* kind = GetParam().mode.empty() ? "video, " : GetParam().mode[0] == "-raw" ? "audio, " : "";
  EXPECT_EQ(r.err, "stream 0 (" + std::string(kind) + "PID 0x1ff, 127.0.0.1:" + std::to_string(ntohs(a.sin_port)) +
                       ", TCP): connect: Connection refused\nerror to connect to socket\n");
  EXPECT_TRUE(dir.empty());
}

// The names end in the mode, as in Modes/RunFailureRefused.StreamPortWithoutListener/raw.
INSTANTIATE_TEST_SUITE_P(Modes, RunFailureRefused,
                         testing::Values(refused_case{"mux", {}}, refused_case{"pes", {"-pes"}},
                                         refused_case{"raw", {"-raw"}}),
                         [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

TEST(RunFailure, SectionDaemonRequestWithoutReceiverInPrivateNetwork) {
  scratch_dir dir;
  // Tries the preparation alone, since a machine may forbid namespaces or lack the ip command; the
  // test is then skipped, not failed. This namespace ends with the probe, so the real run has to
  // bring its own loopback up.
  run_result probe = run("unshare", {"-rn", "sh", "-c", "ip link set lo up"}, dir.path());
  if (probe.status != 0) GTEST_SKIP() << "no private network namespace here: " << probe.err;
  // Without -nos the control request to port 80 comes first; nothing listens there.
  run_result r = run("unshare", {"-rn", "sh", "-c", "ip link set lo up; exec \"$0\" -host 127.0.0.1 -p 1ff", QUORIX_BINARY},
                     dir.path());
  // The status is the program's own, because exec puts it in the place of sh. The shell takes the
  // word after the script as $0, so the program's path needs no quoting inside the script.
  EXPECT_EQ(r.status, 1);
  // The port is refused even on a machine with a web server, for the new namespace shares no
  // listeners with it.
  EXPECT_EQ(r.err,
            "control interface (127.0.0.1:80): connect: Connection refused; -nos records without stopping the "
            "section daemon\nerror to connect to socket\n");
  EXPECT_TRUE(dir.empty());
}

}  // namespace
