#include "german_text.h"

#include <cstdint>
#include <utility>

#include "teletext_packet.h"

namespace ttx {
namespace {
constexpr char kStartBox = 0x0B;
constexpr char kEndBox = 0x0A;
constexpr int kBoxCodes = 2;   // each box code is sent twice
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;

// The German characters in the places of the national option subset.
constexpr std::pair<std::string_view, char> kNational[] = {
    {"#", 0x23}, {"$", 0x24}, {"§", 0x40}, {"Ä", 0x5B}, {"Ö", 0x5C}, {"Ü", 0x5D}, {"^", 0x5E},
    {"_", 0x5F}, {"°", 0x60}, {"ä", 0x7B}, {"ö", 0x7C}, {"ü", 0x7D}, {"ß", 0x7E},
};
// The ASCII characters those places hold in the basic set, which German does not have.
constexpr std::string_view kReplaced = "@[\\]`{|}~";

bool replaced(char c) { return kReplaced.find(c) != std::string_view::npos; }
}  // namespace

std::optional<std::string> german_characters(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    bool matched = false;
    for (const auto& [text, code] : kNational) {
      if (utf8.substr(i, text.size()) == text) {
        out += code;
        i += text.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < kFirstPrintable || c > kLastPrintable || replaced(utf8[i])) return std::nullopt;
    out += utf8[i++];
  }
  return out;
}

std::string boxed_row(std::string_view characters) {
  const int used = static_cast<int>(characters.size()) + 2 * kBoxCodes;
  const int indent = used < kRowColumns ? (kRowColumns - used) / 2 : 0;
  std::string row(indent, ' ');
  row.append(kBoxCodes, kStartBox);
  row.append(characters);
  row.append(kBoxCodes, kEndBox);
  return row;
}

}  // namespace ttx
