/*
 * Turns the argument list into either a complete Options or one error text. Parser walks the list
 * once: take() handles one argument, and an option with a value fetches it through the same
 * cursor, so the main loop never sees that value as an argument of its own. An error ends the
 * walk, and the rules on combinations are checked only after a walk without errors, when the order
 * in which options were given no longer matters.
 */
#include "options.h"

#include <charconv>

#include "series_order.h"

namespace ps_check {

const char* const kUsage =
    "usage: ps_check [--quiet] [--expect-streams N] [--continuation] [--dvd] [--model] FILE...\n"
    "       ps_check --pes [--quiet] FILE...\n"
    "       ps_check --demux SID FILE... -o OUT\n"
    "Checks program stream recordings (files in recording order; the files of a\n"
    "numbered series are taken in the order of their number), or with --pes\n"
    "files of back-to-back PES packets; --demux writes the payload of stream SID\n"
    "(hex, e.g. e0, c0, bd) to OUT. Packs and packets count from 0. --continuation:\n"
    "the files continue a recording, so the first pack carries no system header.\n"
    "A file whose first pack carries a system header and an SCR lower than where the\n"
    "file before it ended begins a time base of its own (quorix -retry after a gap):\n"
    "each such segment is checked and modelled on its own.\n"
    "--dvd: a DVD-Video recording (quorix -dvd): every file begins with a navigation\n"
    "pack, and one stands right before every video pack with a sequence header.\n"
    "--model: run the decoder buffer model as well (ISO/IEC 13818-1 P-STD): bytes enter\n"
    "each stream's buffer (of the size the system header declares) at the mux rate from\n"
    "their pack's SCR, access units leave at their decoding time; an overflow and a unit\n"
    "not complete when due are problems; prints per stream its units, late units and\n"
    "largest occupancy against the buffer size.\n"
    "Exit status: 0 no problem, 1 problems found, 2 usage error or unreadable file.\n";

namespace {

// Accepts the text only if all of it is a number: "c0" in base 16 gives 192, while "c0z" stops at
// the z and is refused. Empty text and values too large for unsigned long give nullopt as well.
std::optional<unsigned long> parse_number(const std::string& text, int base) {
  std::string digits = text;
  // std::from_chars does not accept a "0x" prefix, so it is removed first. A bare "0x" is left as
  // it is and fails, because parsing stops at the x.
  if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  unsigned long value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParsedOptions run() {
    while (next_ < args_.size() && error_.empty()) take(args_[next_++]);
    if (error_.empty()) check_combination();
    // The files were collected in command-line order; the reordering waits until the whole list is
    // known.
    options_.files = in_series_order(options_.files);
    if (!error_.empty()) return {std::nullopt, error_};
    return {options_, ""};
  }

 private:
  void take(const std::string& arg) {
    // Tested first, so that after "--" even a name beginning with a dash is a file. A lone "-" and
    // an empty argument count as file names too.
    if (only_files_ || arg.empty() || arg[0] != '-' || arg == "-")
      options_.files.push_back(arg);
    else if (arg == "--")
      only_files_ = true;
    else if (arg == "--help" || arg == "-h")
      help_ = true;
    else if (arg == "--quiet" || arg == "-q")
      options_.quiet = true;
    else if (arg == "--continuation")
      options_.continuation = true;
    else if (arg == "--dvd")
      options_.dvd = true;
    else if (arg == "--model")
      options_.model = true;
    else if (arg == "--pes")
      set_mode(Mode::pes);
    else if (arg == "--expect-streams")
      take_expect_streams();
    else if (arg == "--demux")
      take_demux();
    else if (arg == "-o")
      take_output();
    else
      error_ = "unknown option " + arg;
  }

  // Takes the next argument whatever it looks like, even one beginning with a dash, and moves the
  // cursor past it. Only the end of the list is an error.
  std::optional<std::string> value_of(const std::string& option) {
    if (next_ < args_.size()) return args_[next_++];
    error_ = option + " needs a value";
    return std::nullopt;
  }

  void take_expect_streams() {
    const auto text = value_of("--expect-streams");
    if (!text) return;
    const auto value = parse_number(*text, 10);
    if (!value) error_ = "--expect-streams needs a number, not " + *text;
    else options_.expect_streams = static_cast<std::size_t>(*value);
  }

  void take_demux() {
    set_mode(Mode::demux);
    const auto text = value_of("--demux");
    if (!text) return;
    const auto value = parse_number(*text, 16);
    // The id is stored in one byte, so anything above 0xFF is refused before the cast could cut
    // it: "1e0" would otherwise become e0.
    if (!value || *value > 0xFF) error_ = "--demux needs a hex stream id (e.g. c0), not " + *text;
    else options_.demux_stream_id = static_cast<std::uint8_t>(*value);
  }

  void take_output() {
    if (const auto text = value_of("-o")) options_.output = *text;
  }

  void set_mode(Mode mode) {
    // mode_set_ tells a chosen mode from the default program_stream, which would otherwise
    // conflict with the first mode option. Repeating the same option is accepted.
    if (mode_set_ && options_.mode != mode) error_ = "--pes and --demux exclude each other";
    options_.mode = mode;
    mode_set_ = true;
  }

  void check_combination() {
    // Help comes before the other rules, so that "--help" without a file is not an error. An error
    // found during the walk still wins, since this method is then not called.
    if (help_) {
      options_.mode = Mode::help;
      return;
    }
    // The first rule broken is the one reported. An empty output name counts as no -o at all.
    if (options_.files.empty()) error_ = "no file given";
    else if (options_.mode == Mode::demux && options_.output.empty()) error_ = "--demux needs -o OUT";
    else if (options_.mode != Mode::demux && !options_.output.empty()) error_ = "-o needs --demux";
    else if (options_.mode != Mode::program_stream && options_.expect_streams)
      error_ = "--expect-streams checks program streams only";
    else if (options_.mode != Mode::program_stream && options_.model)
      error_ = "--model checks program streams only";
  }

  // A reference, not a copy: the caller's vector has to outlive the parser, which exists only
  // during parse_options.
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  Options options_;
  std::string error_;
  bool only_files_ = false;
  bool help_ = false;
  bool mode_set_ = false;
};

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  return Parser(args).run();
}

}  // namespace ps_check
