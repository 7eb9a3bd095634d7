#pragma once
// UTF-8 text as teletext characters of the German national option subset (EN 300 706, the
// Latin G0 set with German national characters): the sample's language.
#include <optional>
#include <string>
#include <string_view>

namespace ttx {

// The 7-bit characters, or none when the text holds a character the subset lacks.
std::optional<std::string> german_characters(std::string_view utf8);

// A subtitle row: the characters between start-box and end-box codes, centred on the row.
std::string boxed_row(std::string_view characters);

}  // namespace ttx
