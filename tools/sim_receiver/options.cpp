/*
 * Turns the command line into an Options value, a help flag or a one-line error text. A static
 * table maps option names to handlers; parse_options splits an argument into name and value, looks
 * up the rule and lets its handler write into a local Options. The handlers for decimal numbers
 * share a few strict parsers, which demand that the whole text is one number within given limits.
 * A handler may leave its field changed even when it refuses the value, because the local Options
 * is dropped at the first error. Only a command line that passes to its end, --ts included, hands
 * its Options to the caller.
 */
#include "options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "pes_timestamps.h"

namespace sim {
namespace {

// Upper limit for --speed. The lower limit is 0, which switches pacing off rather than stopping
// the stream.
constexpr double kMaxSpeed = 1000.0;

// Reads a decimal integer that must fill the whole text and lie in [min, max], both ends included.
// std::from_chars skips no white space and takes no leading plus sign; for unsigned types it
// refuses a minus sign too.
template <typename Integer>
std::optional<Integer> parse_integer(std::string_view text, Integer min, Integer max) {
  Integer value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The `ptr != end` test refuses trailing characters, so "80x" fails although 80 was read. A
  // number too big for Integer is reported through `ec`: "70000" read as a 16-bit port fails
  // there, before the range test.
  if (ec != std::errc() || ptr != end || text.empty() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// The floating-point counterpart of parse_integer, with the same whole-text rule. Exponents are
// accepted, so "1e3" is 1000.
std::optional<double> parse_number(std::string_view text, double min, double max) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan". The isfinite test is what stops NaN, since both range
  // comparisons are false for it and would let it through.
  if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value) || value < min ||
      value > max) {
    return std::nullopt;
  }
  return value;
}

// Each handler stores its value and returns false when the value is bad.
struct OptionRule {
  // Spelled without the leading "--", which parse_options strips before the lookup. The view
  // points at a string literal, so it stays valid for the whole run.
  std::string_view name;
  // When false, parse_options refuses "--name=value" and calls the handler with an empty view.
  bool takes_value;
  std::function<bool(Options&, std::string_view)> apply;
};

// 0 is accepted and means any free port. On failure the target keeps its old value.
bool set_port(std::uint16_t& target, std::string_view text) {
  const auto port = parse_integer<std::uint16_t>(text, 0, std::numeric_limits<std::uint16_t>::max());
  if (port) target = *port;
  return port.has_value();
}

// `min` decides whether 0 can be given: the "every Nth" options pass 1, so their default of 0 can
// be had only by leaving the option out.
bool set_count(std::uint64_t& target, std::string_view text, std::uint64_t min) {
  const auto n = parse_integer<std::uint64_t>(text, min, std::numeric_limits<std::uint64_t>::max());
  if (n) target = *n;
  return n.has_value();
}

// A positive number of seconds.
bool set_optional_seconds(std::optional<double>& target, std::string_view text) {
  const auto seconds = parse_number(text, 0.0, 1e9);
  // parse_number includes its lower limit, so 0 has to be turned away separately here.
  if (!seconds || *seconds <= 0) return false;
  target = seconds;
  return true;
}

// Seconds from 0 up.
bool set_seconds(double& target, std::string_view text) {
  const auto seconds = parse_number(text, 0.0, 1e9);
  if (seconds) target = *seconds;
  return seconds.has_value();
}

// Accepts 0, and the optional keeps a given 0 apart from an option that was not given. The count
// is read into a plain local because set_count needs a std::uint64_t to write to.
bool set_optional_count(std::optional<std::uint64_t>& target, std::string_view text) {
  std::uint64_t n = 0;
  if (!set_count(n, text, 0)) return false;
  target = n;
  return true;
}

// PID@SECONDS=TICKS, PID hexadecimal or "all", TICKS a signed count of 90 kHz ticks.
constexpr int kMaxPicturesAfter = 1000;

bool add_timestamp_fault(Options& o, std::string_view v, bool persists) {
  const auto at = v.find('@');
  const auto equals = v.find('=');
  if (at == std::string_view::npos || equals == std::string_view::npos || equals < at) return false;
  TimestampFault fault;
  fault.persists = persists;
  const std::string pid_text(v.substr(0, at));
  // For "all" the PID of the fault keeps its default value; otherwise the text must be hexadecimal
  // and fit the 13 bits of a transport stream PID.
  if (pid_text != "all") {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(pid_text.c_str(), &end, 16);
    // strtoul reports no error for an empty text, and it stops quietly at the first character that
    // is not a digit. The first two tests catch these cases.
    if (pid_text.empty() || *end != '\0' || pid > 0x1FFF) return false;
    fault.pid = static_cast<std::uint16_t>(pid);
  }
  // S, or S+N for a video jump N pictures after the sequence header.
  std::string_view moment = v.substr(at + 1, equals - at - 1);
  // In "all@10+3=900" the moment is "10+3": pictures_after becomes 3 and "10" is left to be read
  // as seconds. The +N form is refused for a fault that does not persist, so --pts-outlier takes
  // plain seconds only.
  if (const auto plus = moment.find('+'); plus != std::string_view::npos) {
    const auto pictures = parse_integer<int>(moment.substr(plus + 1), 0, kMaxPicturesAfter);
    if (!pictures || !persists) return false;
    fault.pictures_after = *pictures;
    moment = moment.substr(0, plus);
  }
  const auto seconds = parse_number(moment, 0.0, 1e9);
  // One full turn of the 33-bit time stamp circle is allowed in either direction. A minus sign is
  // accepted, a plus sign is not.
  const auto ticks = parse_integer<std::int64_t>(v.substr(equals + 1), -static_cast<std::int64_t>(kTimestampModulus),
                                                 static_cast<std::int64_t>(kTimestampModulus));
  if (!seconds || !ticks) return false;
  fault.at_seconds = *seconds;
  fault.ticks = *ticks;
  o.timestamp_faults.push_back(fault);
  return true;
}

// Built on the first call and constant from then on, so the rule pointers that find_rule returns
// stay valid. A new option needs a rule here, a field in Options and a line in usage_text.
const std::vector<OptionRule>& option_rules() {
  static const std::vector<OptionRule> rules = {
      {"ts", true, [](Options& o, std::string_view v) { o.ts_path = v; return !v.empty(); }},
      {"bind", true,
       [](Options& o, std::string_view v) {
         in_addr address{};
         // Stored before it is checked because inet_pton needs a terminated string, which a
         // string_view does not promise. Only numeric IPv4 addresses pass; a host name is refused.
         o.bind_address = v;
         return ::inet_pton(AF_INET, o.bind_address.c_str(), &address) == 1;
       }},
      {"port", true, [](Options& o, std::string_view v) { return set_port(o.stream_port, v); }},
      {"control-port", true,
       [](Options& o, std::string_view v) {
         // Goes through a local because the field is an optional: it stays empty without the
         // option, while a given 0 asks for any free port.
         std::uint16_t port = 0;
         if (!set_port(port, v)) return false;
         o.control_port = port;
         return true;
       }},
      {"control-log", true,
       [](Options& o, std::string_view v) { o.control_log_path = v; return !v.empty(); }},
      {"control-unanswered", false,
       [](Options& o, std::string_view) {
         o.control_unanswered = true;
         return true;
       }},
      {"control-late", true,
       [](Options& o, std::string_view v) { return set_seconds(o.control_late_seconds, v); }},
      {"streams-late", true,
       [](Options& o, std::string_view v) { return set_seconds(o.streams_late_seconds, v); }},
      {"ready-file", true,
       [](Options& o, std::string_view v) { o.ready_file_path = v; return !v.empty(); }},
      {"log", true, [](Options& o, std::string_view v) { o.log_path = v; return !v.empty(); }},
      {"speed", true,
       [](Options& o, std::string_view v) {
         const auto speed = parse_number(v, 0.0, kMaxSpeed);
         if (speed) o.speed = *speed;
         return speed.has_value();
       }},
      {"loop", false,
       [](Options& o, std::string_view) {
         o.loop = true;
         return true;
       }},
      {"stream-id", true,
       [](Options& o, std::string_view v) {
         // PID=ID, both hexadecimal: serve that PID's PES packets under another stream id.
         const auto equals = v.find('=');
         if (equals == std::string_view::npos) return false;
         unsigned pid = 0, id = 0;
         const std::string pid_text(v.substr(0, equals)), id_text(v.substr(equals + 1));
         char* end = nullptr;
         pid = static_cast<unsigned>(std::strtoul(pid_text.c_str(), &end, 16));
         if (pid_text.empty() || *end != '\0' || pid > 0x1FFF) return false;
         id = static_cast<unsigned>(std::strtoul(id_text.c_str(), &end, 16));
         // 0xBC is the lowest stream id a PES packet can have. "100=E0" thus serves PID 0x100 with
         // id 0xE0. Naming the same PID again replaces its earlier entry.
         if (id_text.empty() || *end != '\0' || id < 0xBC || id > 0xFF) return false;
         o.stream_id_overrides[static_cast<std::uint16_t>(pid)] = static_cast<std::uint8_t>(id);
         return true;
       }},
      {"pid-late", true,
       [](Options& o, std::string_view v) {
         // PID:S, PID hexadecimal: a stream the broadcaster starts late.
         const auto colon = v.find(':');
         if (colon == std::string_view::npos) return false;
         const std::string pid_text(v.substr(0, colon));
         char* end = nullptr;
         const auto pid = static_cast<unsigned>(std::strtoul(pid_text.c_str(), &end, 16));
         if (pid_text.empty() || *end != '\0' || pid > 0x1FFF) return false;
         const auto seconds = parse_number(v.substr(colon + 1), 0.0, 1e9);
         // 0 seconds is accepted, and a later value for the same PID replaces the earlier one.
         if (seconds) o.pid_late_seconds[static_cast<std::uint16_t>(pid)] = *seconds;
         return seconds.has_value();
       }},
      {"pts-shift", true,
       [](Options& o, std::string_view v) {
         if (!set_count(o.pts_shift, v, 0)) return false;
         // Keeps the field below 2^33, as its declaration promises: 8589934597 is stored as 5.
         o.pts_shift %= kTimestampModulus;
         return true;
       }},
      {"close-after-seconds", true,
       [](Options& o, std::string_view v) { return set_optional_seconds(o.close_after_seconds, v); }},
      {"close-after-bytes", true,
       [](Options& o, std::string_view v) { return set_optional_count(o.close_after_bytes, v); }},
      {"reset-at-close", false,
       [](Options& o, std::string_view) {
         o.reset_at_close = true;
         return true;
       }},
      {"stall-after-bytes", true,
       [](Options& o, std::string_view v) { return set_optional_count(o.stall_after_bytes, v); }},
      {"stall-for-seconds", true,
       [](Options& o, std::string_view v) { return set_optional_seconds(o.stall_for_seconds, v); }},
      {"down-after-seconds", true,
       [](Options& o, std::string_view v) {
         // Does not use set_optional_seconds, since that refuses 0, and 0 is a valid value here:
         // down right from the start.
         const auto seconds = parse_number(v, 0.0, 1e9);
         if (seconds) o.down_after_seconds = seconds;
         return seconds.has_value();
       }},
      {"down-for-seconds", true,
       [](Options& o, std::string_view v) {
         const auto seconds = parse_number(v, 0.0, 1e9);
         if (seconds) o.down_for_seconds = *seconds;
         return seconds.has_value();
       }},
      {"down-times", true, [](Options& o, std::string_view v) { return set_count(o.down_times, v, 1); }},
      {"garbage", true, [](Options& o, std::string_view v) { return set_count(o.garbage_bytes, v, 0); }},
      {"udp-payload", true,
       [](Options& o, std::string_view v) {
         // Allows 1 to 65503 bytes. The upper limit leaves room for the 4-byte sequence number
         // within the largest IPv4 datagram.
         const auto n = parse_integer<std::size_t>(v, 1, kMaxUdpPayload);
         if (n) o.udp_payload = *n;
         return n.has_value();
       }},
      {"udp-drop-every", true,
       [](Options& o, std::string_view v) { return set_count(o.udp_drop_every, v, 1); }},
      {"udp-reorder-every", true,
       [](Options& o, std::string_view v) { return set_count(o.udp_reorder_every, v, 1); }},
      {"udp-short-every", true,
       [](Options& o, std::string_view v) { return set_count(o.udp_short_every, v, 1); }},
      {"udp-duplicate-every", true,
       [](Options& o, std::string_view v) { return set_count(o.udp_duplicate_every, v, 1); }},
      {"udp-stray-every", true,
       [](Options& o, std::string_view v) { return set_count(o.udp_stray_every, v, 1); }},
      {"udp-foreign-first", false,
       [](Options& o, std::string_view) {
         o.udp_foreign_first = true;
         return true;
       }},
      {"udp-restart", true,
       [](Options& o, std::string_view v) {
         // N=M: the datagram numbered N is numbered M, and the numbering goes on from M.
         const auto equals = v.find('=');
         if (equals == std::string_view::npos) return false;
         const auto from = parse_integer<std::uint32_t>(v.substr(0, equals), 0, UINT32_MAX);
         const auto to = parse_integer<std::uint32_t>(v.substr(equals + 1), 0, UINT32_MAX);
         // Both numbers must parse before either is stored. Each may use the full 32 bits, so
         // 4294967295 passes and 4294967296 does not.
         if (!from || !to) return false;
         o.udp_restart_from = *from;
         o.udp_restart_to = *to;
         return true;
       }},
      {"audio-pes-carry", true,
       [](Options& o, std::string_view v) {
         // Uses the same upper limit as --udp-payload. 0 is refused, as it is the default that
         // leaves audio packets as they are in the file.
         const auto n = parse_integer<std::size_t>(v, 1, kMaxUdpPayload);
         if (n) o.audio_pes_carry = *n;
         return n.has_value();
       }},
      {"pts-jump", true, [](Options& o, std::string_view v) { return add_timestamp_fault(o, v, true); }},
      {"pts-outlier", true, [](Options& o, std::string_view v) { return add_timestamp_fault(o, v, false); }},
      {"corrupt-one-in", true, [](Options& o, std::string_view v) { return set_count(o.corrupt_one_in, v, 1); }},
      {"corrupt-seed", true, [](Options& o, std::string_view v) { return set_count(o.corrupt_seed, v, 0); }},
  };
  return rules;
}

// Wants the exact name, so abbreviations are unknown options. Returns nullptr when nothing
// matches; otherwise the pointer refers into the static table and the caller must not free it.
const OptionRule* find_rule(std::string_view name) {
  for (const auto& rule : option_rules()) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

}  // namespace

// Stops at the first problem. The result holds exactly one of three outcomes: `options` set,
// `help` true, or a non-empty `error`.
ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions result;
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes effect when it is reached: a mistake further left is reported instead, and whatever
    // follows is not looked at.
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      return result;
    }
    if (!arg.starts_with("--")) {
      result.error = "unexpected argument '" + std::string(arg) + "'";
      return result;
    }
    arg.remove_prefix(2);
    // An optional, so that "--log=" (an empty value) differs from "--log" (no value yet). The
    // first reaches the handler, which refuses the empty path; the second takes the next argument.
    std::optional<std::string_view> inline_value;
    // Splits at the first '=' only, so values may contain more of them: "--stream-id=100=E0" gives
    // the name "stream-id" and the value "100=E0". The value has to be cut out before `arg` is
    // shortened to the name.
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      inline_value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const OptionRule* rule = find_rule(arg);
    if (rule == nullptr) {
      result.error = "unknown option --" + std::string(arg);
      return result;
    }
    std::string_view value;
    if (rule->takes_value) {
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < argc) {
        // Advancing `i` keeps the loop from reading the value again as an option. The next
        // argument is taken as it stands, even if it begins with "--".
        value = argv[++i];
      } else {
        result.error = "option --" + std::string(arg) + " needs a value";
        return result;
      }
    } else if (inline_value) {
      result.error = "option --" + std::string(arg) + " takes no value";
      return result;
    }
    if (!rule->apply(options, value)) {
      result.error = "bad value '" + std::string(value) + "' for --" + std::string(arg);
      return result;
    }
  }
  // Checked after the loop because --ts may stand anywhere on the command line. It is the only
  // option that must be given.
  if (options.ts_path.empty()) {
    result.error = "--ts FILE is required";
    return result;
  }
  // The one place where `options` is set, so a caller can take its presence as success.
  result.options = std::move(options);
  return result;
}

// The defaults in parentheses are plain text, not taken from the constants. Changing a default in
// Options, such as the port 31338 or the payload 1316, means changing it here as well.
std::string usage_text(std::string_view program) {
  std::string text = "usage: " + std::string(program) + " --ts FILE [options]\n";
  text +=
      "  --bind ADDR              IPv4 address to listen on and send datagrams from (127.0.0.1)\n"
      "  --port N                 streaming TCP port (31338; 0 = any free port)\n"
      "  --control-port N         serve the HTTP control interface on port N (0 = any)\n"
      "  --control-log FILE       append every control request to FILE as received\n"
      "  --control-unanswered     the control port drops every connection attempt (no answer)\n"
      "  --control-late S         the control port refuses connections (with --control-unanswered:\n"
      "                           drops them) for the first S seconds, then serves\n"
      "  --streams-late S         the streaming port refuses connections for the first S seconds\n"
      "  --ready-file FILE        write the ports to FILE once listening\n"
      "  --speed F                1 = real time, 4 = four times as fast, 0 = as fast as read\n"
      "  --loop                   repeat the file for ever with rising time stamps\n"
      "  --pts-shift TICKS        add TICKS (mod 2^33) to every PTS and DTS\n"
      "  --pid-late PID:S         connections for PID (hex) are closed at once for the first S\n"
      "                           seconds: a stream that starts late; repeatable\n"
      "  --stream-id PID=ID       serve PID (hex) with PES stream id ID (hex); repeatable\n"
      "  --close-after-seconds S  close each stream connection S seconds after its request\n"
      "  --close-after-bytes N    close each stream connection after N stream bytes\n"
      "  --reset-at-close         those closes reset the connection (RST) instead\n"
      "  --stall-after-bytes N    stop sending after N stream bytes, keep the connection\n"
      "  --stall-for-seconds S    the stall ends after S seconds and the stream goes on\n"
      "  --down-after-seconds S   S seconds after the start close every stream connection and\n"
      "  --down-for-seconds D       close new ones at once for D seconds (0), then serve again\n"
      "  --down-times N             N times: up S seconds, then down D seconds (1)\n"
      "  --garbage N              send N garbage bytes before the first PES packet\n"
      "  --udp-payload N          stream bytes per datagram (1316)\n"
      "  --udp-drop-every N       UDP: leave out every Nth datagram\n"
      "  --udp-reorder-every N    UDP: swap every Nth datagram with the next one\n"
      "  --udp-short-every N      UDP: send a 2-byte datagram after every Nth one\n"
      "  --udp-duplicate-every N  UDP: send every Nth datagram twice\n"
      "  --udp-stray-every N      UDP: after every Nth datagram, one from another port\n"
      "  --udp-foreign-first      UDP: one datagram from another port before the first one\n"
      "  --udp-restart N=M        UDP: the datagram numbered N is numbered M, and so on from M\n"
      "  --audio-pes-carry N      move the last N payload bytes of every audio PES packet to\n"
      "                           the start of the next one (frames run across packets)\n"
      "  --pts-jump PID@S=TICKS   from S seconds of content on, add TICKS (signed) to the\n"
      "                           time stamps of PID (hex, or all); video from a sequence header,\n"
      "                           or with S+N from the N-th picture after it\n"
      "  --pts-outlier PID@S=TICKS  the same for one PES packet only\n"
      "  --corrupt-one-in N       change one stream byte in N at random\n"
      "  --corrupt-seed N         seed of the corruption (1); each PID draws its own bytes\n"
      "  --log FILE               event log (stderr)\n";
  return text;
}

}  // namespace sim
