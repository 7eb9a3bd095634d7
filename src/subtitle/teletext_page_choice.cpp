/*
 * Splits the text at its first slash, reads the PID before it, then the pages after it from comma
 * to comma. The small readers only say that a part is bad; the last function words the error
 * around the whole text. The first bad part ends the reading, so pages already read are dropped
 * with it.
 */
#include "subtitle/teletext_page_choice.h"

#include <algorithm>
#include <charconv>

#include "subtitle/teletext_page_number.h"

namespace {
constexpr char kPidSeparator = '/';
constexpr char kPageSeparator = ',';
constexpr int kHighestPid = 0x1FFF;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr std::string_view kHexPrefix = "0x";
constexpr std::string_view kHexPrefixUpper = "0X";

// Digits only, the whole text, within [0, highest].
std::optional<int> whole_number(std::string_view digits, int base, int highest) {
  int value = 0;
  const char* end = digits.data() + digits.size();
  // from_chars stops at the first character that is no digit of the base, so "88x" leaves ptr
  // before end; a number too big for an int comes back in ec.
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
  if (digits.empty() || ec != std::errc() || ptr != end || value < 0 || value > highest) return std::nullopt;
  return value;
}

std::optional<int> read_pid(std::string_view text) {
  // Only one prefix is taken off, and "0x" alone leaves an empty text that whole_number refuses.
  if (text.starts_with(kHexPrefix) || text.starts_with(kHexPrefixUpper)) text.remove_prefix(kHexPrefix.size());
  // from_chars would take a sign; a PID has none.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  return whole_number(text, kHexBase, kHighestPid);
}

std::optional<int> read_page(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  const std::optional<int> page = whole_number(text, kDecimalBase, kLastTeletextPage);
  if (!page || *page < kFirstTeletextPage) return std::nullopt;
  return page;
}

teletext_page_choice_reading refused(std::string_view text, const std::string& what) {
  return {std::nullopt, "'" + std::string(text) + "': " + what};
}
}  // namespace

teletext_page_choice_reading read_teletext_page_choice(std::string_view text) {
  const size_t slash = text.find(kPidSeparator);
  if (slash == std::string_view::npos) return refused(text, "not PID/PAGE[,PAGE...]");
  const std::string_view pid_text = text.substr(0, slash);
  const std::optional<int> pid = read_pid(pid_text);
  if (!pid) return refused(text, "PID '" + std::string(pid_text) + "' is not hexadecimal from 0 to 1fff");
  teletext_page_choice choice{*pid, {}};
  std::string_view rest = text.substr(slash + 1);
  while (true) {
    const size_t comma = rest.find(kPageSeparator);
    // Without a comma the count is npos and substr takes all that is left. After a trailing comma,
    // as in "203/888,", that is the empty text, which is refused as a page.
    const std::string_view page_text = rest.substr(0, comma);
    const std::optional<int> page = read_page(page_text);
    if (!page) return refused(text, "page '" + std::string(page_text) + "' is not a teletext page from 100 to 899");
    // Pages are compared as numbers, so "888,0888" names one page twice.
    if (std::find(choice.pages.begin(), choice.pages.end(), *page) != choice.pages.end()) {
      return refused(text, "page " + std::to_string(*page) + " is given twice");
    }
    choice.pages.push_back(*page);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return {choice, {}};
}
