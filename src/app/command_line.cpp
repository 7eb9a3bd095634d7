#include "app/command_line.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_value.h"
#include "app/version.h"
#include "base/language_code.h"
#include "output/series_base_name.h"
#include "subtitle/teletext_page_choice.h"

namespace {
constexpr const char* kUsageHint = "run 'quorix -h' for usage information\n";

// Compares the whole word, so "-p" does not catch "-port" or "-pes".
bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

// A text longer than max_length is dropped and the destination keeps what it held. max_length
// leaves out the terminating zero, so the destination needs room for max_length + 1 characters.
void copy_limited(char* destination, const char* text, size_t max_length) {
  if (std::strlen(text) <= max_length) std::strcpy(destination, text);
}

constexpr char kExtensionDot = '.';
// The default size in the usage text: 1 GiB (the limit is one byte less).
constexpr int64_t kDefaultFileMegabytes = (kDefaultMaxFileBytes + 1) / kBytesPerMegabyte;
constexpr int64_t kHighestPort = 65535;
constexpr int64_t kHighestPid = 0x1FFF;  // PIDs are 13 bits
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMaxMinutes = INT32_MAX / kSecondsPerMinute;  // the limit in seconds is 32 bits
constexpr int64_t kMaxMegabytes = INT32_MAX;

// What an option's number must be, in the words of its error message.
struct number_rule {
  // Follows "is not" in the message, so it needs its article: "is not a port number from 1 to
  // 65535".
  const char* what;
  int64_t lowest;
  int64_t highest;
  // Decides both how the text is read and in which base the message prints the limits.
  bool hexadecimal = false;
};

constexpr number_rule kStreamPort{"a port number", 1, kHighestPort};
constexpr number_rule kUdpPort{"a UDP port number", kLowestUdpPort, kHighestPort};
constexpr number_rule kPid{"a hexadecimal PID", 0, kHighestPid, true};
constexpr number_rule kMinutes{"a whole number of minutes", 1, kMaxMinutes};
// -m 0 is a recording too: the stop comes once the clock has moved on a second.
constexpr number_rule kRecordingMinutes{"a whole number of minutes", 0, kMaxMinutes};
constexpr number_rule kMegabytes{"a whole number of megabytes", 0, kMaxMegabytes};
constexpr number_rule kChapterMinutes{"a whole number of minutes", 0, kMaxMinutes};

// The upper limit is passed apart from the rule because udp_ports_exist may have to name a lower
// one than the rule's own.
void refuse_value(const char* option, const char* text, const number_rule& rule, int64_t highest) {
  if (rule.hexadecimal) {
    std::fprintf(stderr, "%s: '%s' is not %s from %llx to %llx\n", option, text, rule.what,
                 static_cast<long long>(rule.lowest), static_cast<long long>(highest));
  } else {
    std::fprintf(stderr, "%s: '%s' is not %s from %lld to %lld\n", option, text, rule.what,
                 static_cast<long long>(rule.lowest), static_cast<long long>(highest));
  }
  std::fputs(kUsageHint, stderr);
}

std::optional<int64_t> read_number(const char* text, const number_rule& rule) {
  return rule.hexadecimal ? read_hex_number(text) : read_whole_number(text);
}

// The value of an option's argument when it is a number in the rule's range; otherwise the message
// that names the option and the value has been printed.
std::optional<int64_t> checked_number(const char* option, const char* text, const number_rule& rule) {
  // The optional is tested for being present, not for its value, so PID 0 is accepted. "-p 2000"
  // is read as hexadecimal, lies above 1fff and is refused with the limits 0 and 1fff.
  const std::optional<int64_t> value = read_number(text, rule);
  if (value && *value >= rule.lowest && *value <= rule.highest) return value;
  refuse_value(option, text, rule, rule.highest);
  return std::nullopt;
}

// -s: 0 is "no break"; below 5 (negative included) is ignored with a message (the size stays) and
// the scan goes on.
bool apply_megabytes(const char* text, loop_parameters& p) {
  // Read once without the rule, so that a number that is merely too small is ignored instead of
  // ending the scan. What is left for checked_number to refuse is text that is no number, or one
  // above the limit. For example, "-s 3" leaves max_file_bytes as it was, "-s 0" selects
  // kNoBreakFileBytes, and "-s 700" gives 700 * kBytesPerMegabyte.
  const std::optional<int64_t> value = read_whole_number(text);
  if (value && *value != 0 && *value < kMinFileMegabytes) {
    std::fprintf(stderr, "min file size 5 MB ignoring -s\n");
    return true;
  }
  const std::optional<int64_t> megabytes = checked_number("-s", text, kMegabytes);
  if (!megabytes) return false;
  p.max_file_bytes = *megabytes == 0 ? kNoBreakFileBytes : *megabytes * kBytesPerMegabyte;
  return true;
}

bool apply_minutes(const char* option, const char* text, const number_rule& rule, int& minutes) {
  const std::optional<int64_t> value = checked_number(option, text, rule);
  if (value) minutes = static_cast<int>(*value);
  return value.has_value();
}

// Option scan state: walks argv, hands out option arguments.
class option_scanner {
 public:
  option_scanner(int argc, char** argv) : argc_(argc), argv_(argv) {}
  bool done() const { return index_ >= argc_; }
  // Must not be called once done() is true, as it reads argv without a check of its own.
  const char* next() { return argv_[index_++]; }
  const char* peek() const { return done() ? nullptr : argv_[index_]; }
  // The argument of an option, or nullptr (after printing the option's message) when it is last.
  const char* argument(const char* missing_message) {
    if (done()) {
      std::fputs(missing_message, stderr);
      return nullptr;
    }
    // Takes the next word whatever it looks like, even with a leading dash. That is what makes "-o
    // -" work, and also why "-m -q" is refused as a bad number of minutes and not as a missing
    // one.
    return next();
  }

 private:
  int argc_;
  char** argv_;
  // Starts behind argv[0], the program's name.
  int index_ = 1;
};

bool is_option(const char* arg) { return arg[0] == '-'; }

constexpr char kLanguageSeparator = ':';  // "200:deu"
constexpr char kPageSeparator = '/';      // "203/888": a teletext page of the PID

// "-p 200:de": the language must be a code of ISO 639-2.
void refuse_language(const char* word, std::string_view code) {
  std::fprintf(stderr, "-p: '%.*s' in '%s' is not an ISO 639-2 language code (like deu or ger)\n",
               static_cast<int>(code.size()), code.data(), word);
  std::fputs(kUsageHint, stderr);
}

// One word of the PID list, "PID" or "PID:LANGUAGE"; false after the message that names it.
bool scan_pid_word(const char* word, loop_parameters& params) {
  const std::string_view text(word);
  const size_t colon = text.find(kLanguageSeparator);
  std::string pid_text(text.substr(0, colon));
  std::vector<int> pages;
  if (pid_text.find(kPageSeparator) != std::string::npos) {
    const teletext_page_choice_reading reading = read_teletext_page_choice(pid_text);
    if (!reading.choice) {
      std::fprintf(stderr, "-p: %s\n", reading.error.c_str());
      std::fputs(kUsageHint, stderr);
      return false;
    }
    pages = reading.choice->pages;
    pid_text.resize(pid_text.find(kPageSeparator));
  }
  const std::optional<int64_t> pid = read_hex_number(pid_text.c_str());
  if (!pid || *pid < kPid.lowest || *pid > kPid.highest) {
    refuse_value("-p", word, kPid, kPid.highest);
    return false;
  }
  language_code language{};
  if (colon != std::string_view::npos) {
    const std::optional<language_code> found = find_language(text.substr(colon + 1));
    if (!found) {
      refuse_language(word, text.substr(colon + 1));
      return false;
    }
    language = *found;
  }
  params.pid_language[params.pid_count] = language;
  params.pid_pages[params.pid_count] = pages;
  params.pid_list[params.pid_count++] = static_cast<int>(*pid);
  return true;
}

// The PIDs up to the next option, at most ten; each must be a PID, so a stray word is refused.
bool scan_pid_list(option_scanner& scan, loop_parameters& params) {
  params.pid_count = 0;
  while (!scan.done() && !is_option(scan.peek()) && params.pid_count < kMaxStreams) {
    if (!scan_pid_word(scan.next(), params)) return false;
  }
  if (scan.done() || is_option(scan.peek())) return true;
  // More words before the next option: PIDs beyond the limit, counted for the message.
  int given = params.pid_count;
  while (!scan.done() && !is_option(scan.peek())) {
    scan.next();
    ++given;
  }
  std::fprintf(stderr, "-p allows at most %d pids, %d given\n", kMaxStreams, given);
  std::fputs(kUsageHint, stderr);
  return false;
}

// "-udp [uport]": an argument that begins with a digit is meant as the port and must be one;
// anything else is left for the scan. Returns the port's text, "" without one, nullptr on an error.
const char* scan_udp(option_scanner& scan, loop_parameters& params) {
  params.udp_port = kDefaultUdpPort;
  // The cast matters: isdigit is undefined for negative values, which a plain char above 127 can
  // have. An empty word starts with the terminating zero, is no digit and is left for the main
  // loop.
  if (scan.done() || !std::isdigit(static_cast<unsigned char>(scan.peek()[0]))) return "";
  const char* text = scan.next();
  const std::optional<int64_t> port = checked_number("-udp", text, kUdpPort);
  if (!port) return nullptr;
  params.udp_port = static_cast<int>(*port);
  // Points into argv, so udp_ports_exist can still quote it after the scan.
  return text;
}

// Stream i receives on udp_port + i: the last stream's port must exist too.
bool udp_ports_exist(const loop_parameters& p, const char* udp_text) {
  // A port of 0 stands for no UDP streaming, since scan_udp sets no port below kLowestUdpPort.
  if (p.udp_port == 0) return true;
  // With three PIDs the highest base is 65533, whose streams use 65533, 65534 and 65535. A base of
  // 65534 is refused with 65533 named as the upper limit. Needs the final pid_count, hence the
  // check after the scan.
  const int64_t highest_base = kHighestPort - (p.pid_count - 1);
  if (p.udp_port <= highest_base) return true;
  refuse_value("-udp", udp_text, kUdpPort, highest_base);
  return false;
}

// DVD-Video carries at most eight audio streams; more is refused before anything is connected.
bool dvd_audio_count_allowed(const loop_parameters& p) {
  // The first PID counts as the video, the others as audio: nine PIDs make eight audio streams.
  const int audio_streams = p.pid_count - 1;
  if (!p.dvd_video || audio_streams <= kDvdMaxAudioStreams) return true;
  std::fprintf(stderr, "-dvd allows at most %d audio pids, %d given\n", kDvdMaxAudioStreams, audio_streams);
  std::fputs(kUsageHint, stderr);
  return false;
}

// "usage" and "shown" both end the scan after printing the help, but only "shown" is reported to
// the caller as a success; "usage" becomes a command line error.
enum class option_result { ok, error, usage, shown };

// Options that take an argument: their message when the argument is missing, and what they set
// (false after an error message about the value).
struct argument_option {
  const char* name;
  const char* missing;
  // A plain function pointer, so the table's lambdas cannot capture anything: they write to p or
  // to globals. A function that returns false must have printed its message, because its callers
  // add none.
  bool (*apply)(const char* value, loop_parameters& p);
};

constexpr argument_option kArgumentOptions[] = {
    {"-host", "need argument for -host\n",
     [](const char* v, loop_parameters& p) {
       p.host_name = v;
       return true;
     }},
    {"-port", "need argument for -port\n",
     [](const char* v, loop_parameters& p) {
       const std::optional<int64_t> port = checked_number("-port", v, kStreamPort);
       if (port) p.stream_port = static_cast<int>(*port);
       return port.has_value();
     }},
    {"-o", "need filename for -o\n",
     [](const char* v, loop_parameters&) {
       copy_limited(output_basename, v, kMaxBasenameLength);
       if (place_series_in_folder(output_basename, kMaxBasenameLength)) return true;
       std::fprintf(stderr, "-o: '%s' leaves no room for the base name %s in it (at most %d characters)\n", v,
                    kDefaultBasename, kMaxBasenameLength);
       return false;
     }},
    {"-e", "need extension for -e\n",
     [](const char* v, loop_parameters&) {
       // "-e .mpg" means what "-e mpg" does: the dot between name and extension is the program's.
       copy_limited(output_extension, v[0] == kExtensionDot ? v + 1 : v, kMaxExtensionLength);
       return true;
     }},
    {"-m", "need number of minutes for -m\n",
     [](const char* v, loop_parameters& p) {
       int minutes = 0;
       if (!apply_minutes("-m", v, kRecordingMinutes, minutes)) return false;
       p.max_seconds = static_cast<int>(minutes * kSecondsPerMinute);
       return true;
     }},
    {"-s", "need max size in MB argument for -s\n", apply_megabytes},
    {"-status", "need filename for -status\n",
     [](const char* v, loop_parameters& p) {
       p.status_path = v;
       return true;
     }},
    {"-chapters", "need number of minutes for -chapters\n",
     [](const char* v, loop_parameters& p) {
       const std::optional<int64_t> minutes = checked_number("-chapters", v, kChapterMinutes);
       if (minutes) p.chapter_minutes = static_cast<int>(*minutes);
       return minutes.has_value();
     }},
    {"-retry", "need number of minutes for -retry\n",
     [](const char* v, loop_parameters& p) { return apply_minutes("-retry", v, kMinutes, p.retry_minutes); }},
    // -b and -n are accepted for compatibility and ignored
    {"-b", "need argument for -b\n", [](const char*, loop_parameters&) { return true; }},
    {"-n", "need argument for -n\n", [](const char*, loop_parameters&) { return true; }},
};

// "ok" alone does not say that the word was known: the caller has to look at matched as well. On
// an error matched is already true, which keeps the caller from trying the word as a flag and
// losing the error.
option_result scan_argument_option(const char* arg, option_scanner& scan, command_line& cl, bool& matched) {
  matched = false;
  for (const argument_option& option : kArgumentOptions) {
    if (!is(arg, option.name)) continue;
    matched = true;
    const char* value = scan.argument(option.missing);
    if (value == nullptr || !option.apply(value, cl.params)) return option_result::error;
    return option_result::ok;
  }
  return option_result::ok;
}

// The output modes given; -pes and -raw exclude each other.
struct mode_flags {
  bool pes = false;
  bool raw = false;
};

option_result scan_flag_option(const char* arg, command_line& cl, mode_flags& modes, bool& matched) {
  loop_parameters& p = cl.params;
  // Assumed true and taken back only in the last branch, so a new flag needs no line for it.
  // Ignored options have an empty branch and thus still count as known.
  matched = true;
  if (is(arg, "-q")) p.quiet = true;
  else if (is(arg, "-pes")) modes.pes = true;
  else if (is(arg, "-raw")) modes.raw = true;
  else if (is(arg, "-log")) p.log_input = true;
  else if (is(arg, "-nos")) no_stop_sectionsd = true;
  else if (is(arg, "-core")) core_on_fatal = true;
  else if (is(arg, "-debug")) p.debug_output = true;
  else if (is(arg, "-loop")) loop_files = true;
  else if (is(arg, "-nort")) realtime_read = false;
  else if (is(arg, "-dvd")) p.dvd_video = true;
  else if (is(arg, "-1ptspergop") || is(arg, "-nonfos")) {  // accepted and ignored
  } else if (is(arg, "-h")) {
    print_usage(stderr);
    return option_result::usage;
  } else if (is(arg, "--help")) {
    print_usage(stdout);
    return option_result::shown;
  } else if (is(arg, "--version")) {
    std::printf("quorix %s\n", kQuorixVersion);
    return option_result::shown;
  } else {
    matched = false;
  }
  return option_result::ok;
}

bool output_mode_chosen(const mode_flags& modes, command_line& cl) {
  if (modes.pes && modes.raw) {
    std::fprintf(stderr, "-pes and -raw cannot be used together\n");
    std::fputs(kUsageHint, stderr);
    return false;
  }
  // Without either flag the output mode stays as the caller set it, while audio_pids_only is
  // written in both cases.
  if (modes.pes) cl.output_mode = output_pes;
  if (modes.raw) cl.output_mode = output_raw;
  audio_pids_only = modes.raw;
  return true;
}

// The checks that need the whole command line.
bool complete(const mode_flags& modes, const char* udp_text, command_line& cl) {
  // Comes first because the later checks compute pid_count - 1. The chain below stops at the first
  // failure, so one message is printed.
  if (cl.params.pid_count == 0) {
    std::fprintf(stderr, "need at least one pid\n");
    std::fputs(kUsageHint, stderr);
    return false;
  }
  return output_mode_chosen(modes, cl) && dvd_audio_count_allowed(cl.params) && udp_ports_exist(cl.params, udp_text);
}
}  // namespace

void print_usage(FILE* out) {
  std::fprintf(out,
               "quorix %s - recorder for a digital satellite receiver on the local network\n"
               "This program comes with ABSOLUTELY NO WARRANTY. It is free software: you may\n"
               "redistribute and modify it under the terms of the MIT licence.\n"
               "\n"
               "------- mandatory options: ---------\n"
               "-p <pid1> <pid2> <pidn> video and audio pids to receive [none]\n"
               "               <pid>:<lang> with the ISO 639-2 language (200:deu)\n"
               "\n"
               "------- basic options: -------------\n"
               "-host <host>   hostname or ip address [%s]\n"
               "-port <port>   port number [31338]\n"
               "-o <path>      path/basename of output files [vts_01_]\n"
               "-o -           output to stdout\n"
               "-e <extension> extension of output files [vob]\n"
               "-m <minutes>   number of minutes to record [24 h]\n"
               "-s <megabyte>  maximum size per recorded file [%lld] 0 = no break\n"
               "-q             be quiet\n"
               "--help         this text on standard output\n"
               "--version      the version on standard output\n"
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
               "-chapters <m>  -dvd project file: a chapter every <m> minutes [5]\n"
               "-retry <min>   when the receiver drops out, connect again for up to\n"
               "               <min> minutes and go on in the next file\n"
               "-status <file> keep the state of the recording in <file> (JSON)\n"
               "\n"
               "------- handled signals: -----------\n"
               "SIGUSR2        force write to next file\n"
               "\n"
               "values in square brackets indicate default settings if available\n",
               kQuorixVersion, kDefaultHostName, static_cast<long long>(kDefaultFileMegabytes));
}

scan_result scan_command_line(int argc, char** argv, command_line& cl) {
  option_scanner scan(argc, argv);
  mode_flags modes;
  const char* udp_text = "";
  while (!scan.done()) {
    const char* arg = scan.next();
    // "-p" and "-udp" are handled apart from the table because the number of words they take
    // depends on what follows.
    if (is(arg, "-p")) {
      if (!scan_pid_list(scan, cl.params)) return scan_result::command_line_error;
      continue;
    }
    if (is(arg, "-udp")) {
      udp_text = scan_udp(scan, cl.params);
      if (udp_text == nullptr) return scan_result::command_line_error;
      continue;
    }
    bool matched = false;
    option_result result = scan_argument_option(arg, scan, cl, matched);
    if (!matched) result = scan_flag_option(arg, cl, modes, matched);
    if (result == option_result::shown) return scan_result::shown;
    if (result != option_result::ok) return scan_result::command_line_error;
    if (!matched) {
      std::fprintf(stderr, "unknown option '%s'\n", arg);
      std::fputs(kUsageHint, stderr);
      return scan_result::command_line_error;
    }
  }
  if (!complete(modes, udp_text, cl)) return scan_result::command_line_error;
  // Taken off once, after the scan, so it applies alike to the caller's default, a size from -s
  // and "no break". A second scan into the same structure would take it off again.
  cl.params.max_file_bytes -= kFileSizeMargin;
  return scan_result::record;
}
