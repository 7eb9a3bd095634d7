#pragma once
// Languages as ISO 639-2 names them (three letters, the bibliographic and the terminology forms
// both), and the two-letter ISO 639-1 code that DVD-Video stores for a stream, where there is one.
#include <optional>
#include <string_view>

struct language_code {
  std::string_view three_letter;  // as ISO 639-2 lists it, lower case
  std::string_view two_letter;    // ISO 639-1, "" where the language has none (e.g. "ace", "und")
};

// The language that text names, exactly a code of ISO 639-2 in lower case; none otherwise.
std::optional<language_code> find_language(std::string_view text);
