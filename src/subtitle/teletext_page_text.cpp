#include "subtitle/teletext_page_text.h"

#include <array>
#include <string_view>

namespace {
constexpr int kFirstRow = 1;          // row 0 is the page header, not part of a subtitle
constexpr int kDisplayRows = 25;      // the header and rows 1 to 24
constexpr int kRowColumns = 40;
// A row of 40 characters of up to 4 UTF-8 bytes each, and the terminating zero.
constexpr int kRowTextCapacity = kRowColumns * 4 + 1;
constexpr char kUtf8[] = "UTF-8";
constexpr unsigned kSpaceCharacter = 0x20;
// What a row may begin and end with that shows nothing: spaces, and the no-break spaces that
// control codes may print as.
constexpr std::string_view kBlanks[] = {" ", "\u00a0"};

std::string_view trimmed(std::string_view row) {
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::string_view blank : kBlanks) {
      if (row.starts_with(blank)) row.remove_prefix(blank.size()), changed = true;
      if (row.ends_with(blank)) row.remove_suffix(blank.size()), changed = true;
    }
  }
  return row;
}

// A subtitle page shows only what stands in its boxes: libzvbi makes the rest transparent but
// would still print it.
void hide_what_is_not_shown(vbi_page& page) {
  for (int i = 0; i < page.rows * page.columns; ++i) {
    if (page.text[i].opacity == VBI_TRANSPARENT_SPACE) page.text[i].unicode = kSpaceCharacter;
  }
}
}  // namespace

std::string teletext_page_text(vbi_decoder* decoder, int packet_number, int subcode) {
  vbi_page page;
  if (!vbi_fetch_vt_page(decoder, &page, packet_number, subcode, VBI_WST_LEVEL_1p5, kDisplayRows, FALSE)) {
    return {};
  }
  hide_what_is_not_shown(page);
  std::string text;
  std::array<char, kRowTextCapacity> row{};
  for (int r = kFirstRow; r < page.rows; ++r) {
    // Table mode: the row as it stands, one line, without collapsing its spaces.
    const int size = vbi_print_page_region(&page, row.data(), static_cast<int>(row.size()), kUtf8, TRUE, FALSE,
                                           0, r, page.columns, 1);
    if (size <= 0) continue;
    std::string_view line(row.data(), static_cast<size_t>(size));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  vbi_unref_page(&page);
  return text;
}
