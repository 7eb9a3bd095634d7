// The page choice of the command line, PID/PAGE[,PAGE...]: what it takes and what it refuses,
// with the message naming the value.
#include "subtitle/teletext_page_choice.h"

#include <gtest/gtest.h>

namespace {

// One accepted text with what it must give: the PID as a number and the pages in the order they
// were written.
struct taken_case {
  const char* text;
  int pid;
  std::vector<int> pages;
};

class PageChoiceTaken : public testing::TestWithParam<taken_case> {};

TEST_P(PageChoiceTaken, GivesPidAndPages) {
  const teletext_page_choice_reading r = read_teletext_page_choice(GetParam().text);
  // Ends the test here when the text was refused, because the lines below look into the choice,
  // and shows the reader's own message as the reason.
  ASSERT_TRUE(r.choice) << r.error;
  EXPECT_EQ(r.choice->pid, GetParam().pid);
  EXPECT_EQ(r.choice->pages, GetParam().pages);
}

// The PID is read as hexadecimal with or without 0x or 0X, so 203 gives 0x203, while the pages are
// decimal. 0 and 1fff are the ends of the PID range, 100 and 899 those of the page range.
INSTANTIATE_TEST_SUITE_P(Choices, PageChoiceTaken,
                         testing::Values(taken_case{"203/888", 0x203, {888}},
                                         taken_case{"203/888,777", 0x203, {888, 777}},
                                         taken_case{"0x1fff/100,899", 0x1FFF, {100, 899}},
                                         taken_case{"0X1F/150", 0x1F, {150}},
                                         taken_case{"0/801", 0, {801}}));

struct refused_case {
  const char* text;
  // The whole message, compared exactly, so a change of its wording has to be made here too.
  const char* error;
};

class PageChoiceRefused : public testing::TestWithParam<refused_case> {};

TEST_P(PageChoiceRefused, NamesTheValue) {
  const teletext_page_choice_reading r = read_teletext_page_choice(GetParam().text);
  EXPECT_FALSE(r.choice);
  EXPECT_EQ(r.error, GetParam().error);
}

// A text without a slash is refused as a whole. Only the first slash separates, so 203/888/777 is
// left with the page '888/777'. 2000, 99 and 900 lie just outside their ranges. An empty piece,
// such as the one after a trailing comma, is refused as a page, and signs and spaces are not
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Choices, PageChoiceRefused,
    testing::Values(refused_case{"203", "'203': not PID/PAGE[,PAGE...]"},
                    refused_case{"", "'': not PID/PAGE[,PAGE...]"},
                    refused_case{"/888", "'/888': PID '' is not hexadecimal from 0 to 1fff"},
                    refused_case{"2000/888", "'2000/888': PID '2000' is not hexadecimal from 0 to 1fff"},
                    refused_case{"20g/888", "'20g/888': PID '20g' is not hexadecimal from 0 to 1fff"},
                    refused_case{"-1/888", "'-1/888': PID '-1' is not hexadecimal from 0 to 1fff"},
                    refused_case{"0x/888", "'0x/888': PID '0x' is not hexadecimal from 0 to 1fff"},
                    refused_case{"203/", "'203/': page '' is not a teletext page from 100 to 899"},
                    refused_case{"203/99", "'203/99': page '99' is not a teletext page from 100 to 899"},
                    refused_case{"203/900", "'203/900': page '900' is not a teletext page from 100 to 899"},
                    refused_case{"203/8a8", "'203/8a8': page '8a8' is not a teletext page from 100 to 899"},
                    refused_case{"203/+888", "'203/+888': page '+888' is not a teletext page from 100 to 899"},
                    refused_case{"203/888,", "'203/888,': page '' is not a teletext page from 100 to 899"},
                    refused_case{"203/888 ", "'203/888 ': page '888 ' is not a teletext page from 100 to 899"},
                    refused_case{"203/888/777", "'203/888/777': page '888/777' is not a teletext page from 100 to 899"},
                    refused_case{"203/888,888", "'203/888,888': page 888 is given twice"}));

}  // namespace
