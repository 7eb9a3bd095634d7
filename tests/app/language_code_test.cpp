// ISO 639-2 codes in both forms, and the two-letter code DVD-Video stores for them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/language_code.h"

namespace {
struct language_case {
  const char* text;
  bool known;
  const char* two_letter;
};
void PrintTo(const language_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class LanguageCode : public testing::TestWithParam<language_case> {};

TEST_P(LanguageCode, FoundWithItsTwoLetterCode) {
  const auto found = find_language(GetParam().text);
  ASSERT_EQ(found.has_value(), GetParam().known);
  if (found) {
    EXPECT_EQ(found->three_letter, GetParam().text);
    EXPECT_EQ(found->two_letter, GetParam().two_letter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageCode,
    testing::Values(language_case{"deu", true, "de"}, language_case{"ger", true, "de"},  // terminology, bibliographic
                    language_case{"fra", true, "fr"}, language_case{"fre", true, "fr"},
                    language_case{"eng", true, "en"}, language_case{"aar", true, "aa"},  // first of the list
                    language_case{"zza", true, ""}, language_case{"zul", true, "zu"},    // last ones
                    language_case{"chi", true, "zh"}, language_case{"zho", true, "zh"},
                    language_case{"ace", true, ""},   // a language without a two-letter code
                    language_case{"und", true, ""}, language_case{"mul", true, ""},
                    language_case{"de", false, ""}, language_case{"DEU", false, ""},
                    language_case{"xyz", false, ""}, language_case{"qaa", false, ""},  // reserved for local use
                    language_case{"deut", false, ""}, language_case{"", false, ""},
                    language_case{"de ", false, ""}));
}  // namespace
