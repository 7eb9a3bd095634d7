// The teletext decoder over PES packets made by the test material's encoder: the national
// characters, which pages become cues, what ends a cue, and input that is not teletext.
#include "subtitle/teletext_decoder.h"

#include <gtest/gtest.h>

#include "index/header_fields.h"
#include "german_text.h"
#include "teletext_stream.h"

namespace {
using ttx_test::kFrame;
using ttx_test::pes_of;
using ttx_test::quiet_pes;
using ttx_test::shown_page;
using ttx_test::subtitle_header;
using ttx::boxed_row;

// 10 s at 90 kHz, late enough that a test can also feed a packet one frame earlier.
constexpr double kStart = 900000;
constexpr int kRow = 22;

// The time is handed over beside the packet, so a test can pass one that differs from the PTS
// written in the bytes, or kNoPts.
void feed(teletext_decoder& decoder, const std::vector<uint8_t>& pes, double pts) { decoder.feed(pes, pts); }

// The cues of one page shown at kStart and erased a second later.
std::vector<teletext_cue> shown_once(teletext_decoder& decoder, const shown_page& page) {
  feed(decoder, pes_of(kStart, {page}), kStart);
  // Frames 1 to 24 bring packets without a page, so time moves on while the page stays up; the
  // header without rows at frame 25 then erases it.
  for (int f = 1; f < 25; ++f) feed(decoder, quiet_pes(kStart + f * kFrame), kStart + f * kFrame);
  feed(decoder, pes_of(kStart + 25 * kFrame, {{page.header, {}}}), kStart + 25 * kFrame);
  return decoder.take_cues();
}

// The region goes to the decoder's constructor and the option into the page header; only the two
// together pick the character set. Option 0 is English in the Western European region and Polish
// in the Central European one.
struct national_case {
  const char* language;
  int region;
  int option;
  const char* characters;  // 7-bit teletext characters
  const char* text;        // what they are in that language
};

class NationalOption : public testing::TestWithParam<national_case> {};

TEST_P(NationalOption, ComesOutInUtf8) {
  const national_case& c = GetParam();
  teletext_decoder decoder({}, c.region);
  // The page is built from the option and the coded characters alone, so the expected text can
  // only come from the decoder's own mapping.
  const auto cues = shown_once(decoder, {subtitle_header(0x88, c.option), {{kRow, boxed_row(c.characters)}}});
  // Stops the test here if there is no cue, since the next line indexes the first one.
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].text, c.text);
}

// A hex escape in C++ takes in every hex digit after it, so a literal is split where the next
// character is one: "\x23" "5" is a pound sign and a 5, while "\x235" would be a single escape
// that is too large.
INSTANTIATE_TEST_SUITE_P(
    Languages, NationalOption,
    testing::Values(national_case{"English", kWesternEuropeRegion, 0, "\x23" "5 \x7B \x5C \x7D \x7E", "£5 ¼ ½ ¾ ÷"},
                    national_case{"German", kWesternEuropeRegion, 1, "Gr\x7C\x7E" "e \x5Cl \x5D" "ber \x7B \x40 \x60",
                                  "Größe Öl Über ä § °"},
                    national_case{"Swedish", kWesternEuropeRegion, 2, "Sm\x7Cr p\x7D \x5Dland \x5B\x40\x60",
                                  "Smör på Åland ÄÉé"},
                    national_case{"Italian", kWesternEuropeRegion, 3, "Perch\x40 citt\x7B \x7C\x7D\x7E\x5C",
                                  "Perché città òèìç"},
                    national_case{"French", kWesternEuropeRegion, 4, "\x40 la for\x5Ct, No\x5Bl \x7E\x7D",
                                  "à la forêt, Noël çû"},
                    national_case{"Spanish", kWesternEuropeRegion, 5, "\x40Se\x7Cor! \x60Qu\x5C?",
                                  "¡Señor! ¿Qué?"},
                    national_case{"Czech", kWesternEuropeRegion, 6, "P\x5F\x5Eli\x7E \x5Clu\x5Bou\x40k\x5D k\x24\x7C",
                                  "Příliš žluťoučký kůě"},
                    national_case{"Polish", kCentralEuropeRegion, 0, "\x5Cwi\x60to \x5D\x5F" "d\x7E \x40\x24",
                                  "Święto Łódź ąń"}),
    [](const testing::TestParamInfo<national_case>& info) { return std::string(info.param.language); });

// Spaces around the text go but the two inside "zwei  Zeilen" stay, and the blank row 21 leaves no
// empty line between its neighbours. The \x7E read as ß shows that the default header selects the
// German set.
TEST(TeletextDecoder, RowsAreTrimmedOneLineEachWithoutEmptyRows) {
  teletext_decoder decoder;
  const auto cues = shown_once(decoder, {subtitle_header(), {{20, "   \x0B\x0Bzwei  Zeilen\x0A\x0A   "},
                                                             {21, "        "},
                                                             {22, "\x0B\x0B" "da\x7E unten\x0A\x0A"}}});
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].text, "zwei  Zeilen\ndaß unten");
  EXPECT_EQ(cues[0].page, 888);
}

TEST(TeletextDecoder, SubtitlePageShowsOnlyWhatStandsInItsBoxes) {
  teletext_decoder decoder;
  // 0x0B opens the box and 0x0A closes it, each sent twice; the words before and after lie outside
  // and must not reach the cue.
  const auto cues = shown_once(decoder, {subtitle_header(), {{kRow, "vorher \x0B\x0B" "drinnen\x0A\x0A nachher"}}});
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].text, "drinnen");
}

TEST(TeletextDecoder, CueLastsFromItsPacketToThePacketThatErasesThePage) {
  teletext_decoder decoder;
  const auto cues = shown_once(decoder, {subtitle_header(), {{kRow, boxed_row("Hallo")}}});
  ASSERT_EQ(cues.size(), 1u);
  // The end is the PTS of the erasing packet at frame 25, not that of the last quiet packet at
  // frame 24.
  EXPECT_EQ(cues[0], (teletext_cue{888, kStart, kStart + 25 * kFrame, "Hallo"}));
}

TEST(TeletextDecoder, ReplacedPageEndsTheCueAndTheSameTextSentAgainGoesOn) {
  teletext_decoder decoder;
  const shown_page first{subtitle_header(), {{kRow, boxed_row("eins")}}};
  const shown_page second{subtitle_header(), {{kRow, boxed_row("zwei")}}};
  feed(decoder, pes_of(kStart, {first}), kStart);
  // The same text one frame later must neither end the cue nor start another, so "eins" runs from
  // frame 0 to frame 2 as one cue.
  feed(decoder, pes_of(kStart + kFrame, {first}), kStart + kFrame);
  feed(decoder, pes_of(kStart + 2 * kFrame, {second}), kStart + 2 * kFrame);
  // Only the finished cue is handed out: "zwei" is still showing and comes with the next call,
  // which no longer returns "eins".
  EXPECT_EQ(decoder.take_cues(), (std::vector<teletext_cue>{{888, kStart, kStart + 2 * kFrame, "eins"}}));
  // A page whose only row is blank ends the cue as an erased page does, and opens none of its own.
  feed(decoder, pes_of(kStart + 3 * kFrame, {{subtitle_header(), {{kRow, "   "}}}}), kStart + 3 * kFrame);
  EXPECT_EQ(decoder.take_cues(),
            (std::vector<teletext_cue>{{888, kStart + 2 * kFrame, kStart + 3 * kFrame, "zwei"}}));
}

TEST(TeletextDecoder, FollowsSubtitlePagesByDefaultAndTheChosenOnesOtherwise) {
  ttx::page_header index = subtitle_header(0x00, 1, 1);  // page 100, no subtitle flag
  index.subtitle = false;
  // Both pages travel in one packet. "Index" has no box, and its page no subtitle flag, so its
  // text counts as a whole once page 100 is chosen.
  const std::vector<shown_page> pages = {{index, {{kRow, "Index"}}}, {subtitle_header(0x77, 1, 7), {{kRow, boxed_row("Film")}}}};
  const auto run = [&](std::vector<int> chosen) {
    teletext_decoder decoder(std::move(chosen));
    feed(decoder, pes_of(kStart, pages), kStart);
    // Nothing erases the pages here, so finish has to close the cue still showing before take_cues
    // can return it.
    decoder.finish(kStart + kFrame);
    std::vector<std::pair<int, std::string>> got;
    for (const teletext_cue& c : decoder.take_cues()) got.emplace_back(c.page, c.text);
    return got;
  };
  using shown = std::vector<std::pair<int, std::string>>;
  // An empty list means every page with the subtitle flag. A list replaces that rule: with 100
  // chosen, the flagged page 777 is left out, and 888, which is not sent, gives nothing.
  EXPECT_EQ(run({}), (shown{{777, "Film"}}));
  EXPECT_EQ(run({100}), (shown{{100, "Index"}}));
  EXPECT_EQ(run({888}), shown{});
}

TEST(TeletextDecoder, HeaderWithoutTheSubtitleFlagStillClearsTheCueShowing) {
  teletext_decoder decoder;
  ttx::page_header unflagged = subtitle_header();
  unflagged.subtitle = false;
  feed(decoder, pes_of(kStart, {{subtitle_header(), {{kRow, boxed_row("bleibt")}}}}), kStart);
  // Without the flag the page is no longer one to follow by default, yet its header still ends the
  // cue at frame 1. The text sent under the same header at frame 2 must then open no new cue.
  feed(decoder, pes_of(kStart + kFrame, {{unflagged, {}}}), kStart + kFrame);
  feed(decoder, pes_of(kStart + 2 * kFrame, {{unflagged, {{kRow, boxed_row("nicht")}}}}), kStart + 2 * kFrame);
  decoder.finish(kStart + 3 * kFrame);
  EXPECT_EQ(decoder.take_cues(), (std::vector<teletext_cue>{{888, kStart, kStart + kFrame, "bleibt"}}));
}

TEST(TeletextDecoder, CutEndsTheCueAndBeginsItAgain) {
  teletext_decoder decoder;
  feed(decoder, pes_of(kStart, {{subtitle_header(), {{kRow, boxed_row("lang")}}}}), kStart);
  // The text is not sent again after the cut, so the second cue must come from what the decoder
  // still holds. The two cues meet at frame 10 without a gap.
  decoder.cut(kStart + 10 * kFrame);
  feed(decoder, pes_of(kStart + 20 * kFrame, {{subtitle_header(), {}}}), kStart + 20 * kFrame);
  EXPECT_EQ(decoder.take_cues(), (std::vector<teletext_cue>{{888, kStart, kStart + 10 * kFrame, "lang"},
                                                            {888, kStart + 10 * kFrame, kStart + 20 * kFrame, "lang"}}));
}

TEST(TeletextDecoder, PacketWithoutPtsCountsAtThePtsBeforeIt) {
  teletext_decoder decoder;
  // Gives the decoder a time to fall back on. The next packet is fed with kNoPts, so its cue
  // starts at kStart, although kStart + kFrame is written in its bytes.
  feed(decoder, quiet_pes(kStart), kStart);
  feed(decoder, pes_of(kStart + kFrame, {{subtitle_header(), {{kRow, boxed_row("ohne")}}}}), kNoPts);
  decoder.finish(kStart + 5 * kFrame);
  const auto cues = decoder.take_cues();
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].start, kStart);
}

TEST(TeletextDecoder, CuesFollowTheTimeStampsAcrossTheirWrap) {
  teletext_decoder decoder;
  // One frame before the time stamps start again from 0. The erasing packet comes at kFrame, so
  // the cue lasts two frames while its end is the smaller number; the cue keeps both as they
  // arrived.
  const double before_wrap = kTimestampWrap - kFrame;
  feed(decoder, pes_of(static_cast<uint64_t>(before_wrap), {{subtitle_header(), {{kRow, boxed_row("Mitternacht")}}}}),
       before_wrap);
  feed(decoder, pes_of(static_cast<uint64_t>(kFrame), {{subtitle_header(), {}}}), kFrame);
  EXPECT_EQ(decoder.take_cues(), (std::vector<teletext_cue>{{888, before_wrap, kFrame, "Mitternacht"}}));
}

// Whatever else arrives on the PID is passed over, and the stream decodes on after it.
TEST(TeletextDecoder, PassesOverWhatIsNotTeletextAndDecodesOn) {
  const std::vector<uint8_t> good = pes_of(kStart, {{subtitle_header(), {{kRow, boxed_row("danach")}}}});
  // Nothing at all, a bare start code prefix, and a packet cut off after 100 bytes.
  std::vector<std::vector<uint8_t>> bad = {{}, {0x00, 0x00, 0x01}, std::vector<uint8_t>(good.begin(), good.begin() + 100)};
  std::vector<uint8_t> audio = good;
  audio[3] = 0xC0;  // an MPEG audio stream id
  bad.push_back(audio);
  std::vector<uint8_t> other_data = good;
  other_data[45] = 0x20;  // the data identifier of DVB subtitles
  bad.push_back(other_data);
  std::vector<uint8_t> long_header = good;
  long_header[8] = 0xFF;  // a header longer than the packet
  bad.push_back(long_header);
  std::vector<uint8_t> long_packet = good;
  // With 0xFF as the high byte the length is at least 65280, whatever the low byte holds.
  long_packet[4] = 0xFF;  // a PES_packet_length beyond the bytes
  bad.push_back(long_packet);

  teletext_decoder decoder;
  // The bad packets go to the same decoder one frame early. Several still carry "danach", so if
  // one were accepted, the good packet would merely continue its cue and the start would be kStart
  // - kFrame instead of kStart.
  for (const auto& bytes : bad) feed(decoder, bytes, kStart - kFrame);
  feed(decoder, good, kStart);
  decoder.finish(kStart + kFrame);
  EXPECT_EQ(decoder.take_cues(), (std::vector<teletext_cue>{{888, kStart, kStart + kFrame, "danach"}}));
}

}  // namespace
