#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/version.h"

namespace {
constexpr const char* kUsageHint = "run 'quorix -h' for usage information\n";

bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

void copy_limited(char* destination, const char* text, size_t max_length) {
  if (std::strlen(text) <= max_length) std::strcpy(destination, text);
}

int read_hex_pid(const char* text) {
  unsigned value = 0;
  std::sscanf(text, "%x", &value);
  return static_cast<int>(value);
}

int64_t file_limit_for_megabytes(int megabytes, int64_t previous) {
  if (megabytes == 0) return kNoBreakFileBytes;
  if (megabytes < kMinFileMegabytes) {
    std::fprintf(stderr, "min file size 5 MB ignoring -s\n");
    return previous;
  }
  return static_cast<int64_t>(megabytes) * kBytesPerMegabyte;
}

// Option scan state: walks argv, hands out option arguments.
class option_scanner {
 public:
  option_scanner(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool done() const { return index_ >= argc_; }
  const char* next() { return argv_[index_++]; }
  const char* peek() const { return done() ? nullptr : argv_[index_]; }
  // The argument of an option, or nullptr (after printing the option's message) when it is last.
  const char* argument(const char* missing_message) {
    if (done()) {
      std::fputs(missing_message, stderr);
      return nullptr;
    }
    return next();
  }

 private:
  int argc_;
  char** argv_;
  int index_ = 1;
};

void scan_pid_list(option_scanner& scan, loop_parameters& params) {
  params.pid_count = 0;
  while (!scan.done() && scan.peek()[0] != '-' && params.pid_count < kMaxStreams) {
    params.pid_list[params.pid_count++] = read_hex_pid(scan.next());
  }
}

void scan_udp(option_scanner& scan, loop_parameters& params) {
  params.udp_port = kDefaultUdpPort;
  if (!scan.done() && read_number(scan.peek()) >= kLowestUdpPort) params.udp_port = read_number(scan.next());
}

// DVD-Video carries at most eight audio streams; more is refused before anything is connected.
bool dvd_audio_count_allowed(const loop_parameters& p) {
  const int audio_streams = p.pid_count - 1;
  if (!p.dvd_video || audio_streams <= kDvdMaxAudioStreams) return true;
  std::fprintf(stderr, "-dvd allows at most %d audio pids, %d given\n", kDvdMaxAudioStreams, audio_streams);
  std::fputs(kUsageHint, stderr);
  return false;
}

enum class option_result { ok, error, usage };

// Options that take an argument: their message when the argument is missing, and what they set.
struct argument_option {
  const char* name;
  const char* missing;
  void (*apply)(const char* value, loop_parameters& p);
};

constexpr argument_option kArgumentOptions[] = {
    {"-host", "need argument for -host\n", [](const char* v, loop_parameters& p) { p.host_name = v; }},
    {"-port", "need argument for -port\n", [](const char* v, loop_parameters& p) { p.stream_port = read_number(v); }},
    {"-o", "need filename for -o\n",
     [](const char* v, loop_parameters&) { copy_limited(output_basename, v, kMaxBasenameLength); }},
    {"-e", "need extension for -e\n",
     [](const char* v, loop_parameters&) { copy_limited(output_extension, v, kMaxExtensionLength); }},
    {"-m", "need number of minutes for -m\n",
     [](const char* v, loop_parameters& p) {
       p.max_seconds = static_cast<int>(static_cast<uint32_t>(read_number(v)) * 60u);
     }},
    {"-s", "need max size in MB argument for -s\n",
     [](const char* v, loop_parameters& p) {
       p.max_file_bytes = file_limit_for_megabytes(read_number(v), p.max_file_bytes);
     }},
    {"-retry", "need number of minutes for -retry\n",
     [](const char* v, loop_parameters& p) { p.retry_minutes = read_number(v) > 0 ? read_number(v) : 0; }},
    // -b and -n are accepted for compatibility and ignored
    {"-b", "need argument for -b\n", [](const char*, loop_parameters&) {}},
    {"-n", "need argument for -n\n", [](const char*, loop_parameters&) {}},
};

option_result scan_argument_option(const char* arg, option_scanner& scan, command_line& cl, bool& matched) {
  matched = false;
  for (const argument_option& option : kArgumentOptions) {
    if (!is(arg, option.name)) continue;
    matched = true;
    const char* value = scan.argument(option.missing);
    if (value == nullptr) return option_result::error;
    option.apply(value, cl.params);
    return option_result::ok;
  }
  return option_result::ok;
}

option_result scan_flag_option(const char* arg, command_line& cl, bool& matched) {
  loop_parameters& p = cl.params;
  matched = true;
  if (is(arg, "-q")) p.quiet = true;
  else if (is(arg, "-pes")) cl.output_mode = output_pes;
  else if (is(arg, "-raw")) cl.output_mode = output_raw;
  else if (is(arg, "-log")) p.log_input = true;
  else if (is(arg, "-nos")) no_stop_sectionsd = true;
  else if (is(arg, "-core")) core_on_fatal = true;
  else if (is(arg, "-debug")) p.debug_output = true;
  else if (is(arg, "-loop")) loop_files = true;
  else if (is(arg, "-nort")) realtime_read = false;
  else if (is(arg, "-dvd")) p.dvd_video = true;
  else if (is(arg, "-1ptspergop") || is(arg, "-nonfos")) {  // accepted and ignored
  } else if (is(arg, "-h")) {
    print_usage();
    return option_result::usage;
  } else {
    matched = false;
  }
  return option_result::ok;
}
}  // namespace

int read_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = (*text++ == '-');
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{1} << 31;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int>(value);
}

void print_usage() {
  std::fprintf(stderr,
               "quorix %s - recorder for a digital satellite receiver on the local network\n"
               "This program comes with ABSOLUTELY NO WARRANTY. It is free software: you may\n"
               "redistribute and modify it under the terms of the MIT licence.\n"
               "\n"
               "------- mandatory options: ---------\n"
               "-p <pid1> <pid2> <pidn> video and audio pids to receive [none]\n"
               "\n"
               "------- basic options: -------------\n"
               "-host <host>   hostname or ip address [%s]\n"
               "-port <port>   port number [31338]\n"
               "-o <path>      path/basename of output files [vts_01_]\n"
               "-o -           output to stdout\n"
               "-e <extension> extension of output files [vob]\n"
               "-m <minutes>   number of minutes to record [24 h]\n"
               "-s <megabyte>  maximum size per recorded file [2000] 0 = no break\n"
               "-q             be quiet\n"
               "\n"
               "------- advanced options: ----------\n"
               "-pes           write PES (1 video, n audio)\n"
               "               streams in different files\n"
               "-raw           write raw audio frames\n"
               "-log           writes raw input stream to \"log.n\"\n"
               "-nos           No stop of sectionsd\n"
               "-core          generate core dump if error exit\n"
               "-debug         generate debug information\n"
               "-loop          Looping output files basename1/2\n"
               "-udp [uport]   UDP Streaming, (experimental)[30000]\n"
               "-nort          Disable Real Time Scheduling for read threads\n"
               "-dvd           DVD-Video: navigation packs, at most 8 audio pids\n"
               "-retry <min>   when the receiver drops out, connect again for up to\n"
               "               <min> minutes and go on in the next file\n"
               "\n"
               "------- handled signals: -----------\n"
               "SIGUSR2        force write to next file\n"
               "\n"
               "values in square brackets indicate default settings if available\n",
               kQuorixVersion, kDefaultHostName);
}

bool scan_command_line(int argc, char** argv, command_line& cl) {
  option_scanner scan(argc, argv);
  while (!scan.done()) {
    const char* arg = scan.next();
    if (is(arg, "-p")) {
      scan_pid_list(scan, cl.params);
      continue;
    }
    if (is(arg, "-udp")) {
      scan_udp(scan, cl.params);
      continue;
    }
    bool matched = false;
    option_result result = scan_argument_option(arg, scan, cl, matched);
    if (!matched) result = scan_flag_option(arg, cl, matched);
    if (result != option_result::ok) return false;
    if (!matched) {
      std::fprintf(stderr, "unknown option '%s'\n", arg);
      std::fputs(kUsageHint, stderr);
      return false;
    }
  }
  if (cl.params.pid_count == 0) {
    std::fprintf(stderr, "need at least one pid\n");
    std::fputs(kUsageHint, stderr);
    return false;
  }
  if (!dvd_audio_count_allowed(cl.params)) return false;
  cl.params.max_file_bytes -= kFileSizeMargin;
  return true;
}
