// The command line end to end on real files: exit status, and the exact
// text of problems, summary and final line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "pack_builder.h"
#include "temp_dir.h"

namespace psc_test {
namespace {

// What one invocation leaves behind. The cases below tell three exit statuses apart: 0 when the
// checks pass, 1 when problems were found in the data, 2 when the command line, an input or the
// output could not be used.
struct CliRun {
  // No case expects -1; run() overwrites it with the real status.
  int status = -1;
  std::string out;
  std::string err;
};

// Calls the command line entry point within the test process, with string streams in place of
// stdout and stderr, so both texts can be compared byte for byte. The arguments leave out the
// program name.
CliRun run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  CliRun result;
  result.status = ps_check::run_ps_check(args, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// The SCR one step after the last of the four valid packs. With a step of 147 ticks those are at
// 1000, 1147, 1294 and 1441, so this is 1588, printed as 0.018 s.
constexpr std::uint64_t kNext = 1000 + 4 * kScrStep;

// Continues valid_recording_plans() as a split would: the SCR goes on rising, and the system
// header is cleared because only the first pack of a recording may carry one. The audio PTS 20160
// (0.224 s) has to lie above the 18000 of the first file, or it would count as not rising.
std::vector<PackPlan> second_file_plans() {
  PackPlan first = first_video_pack(kNext);
  first.system_header_streams.clear();
  return {first, audio_pack(kNext + kScrStep, kAudio, 20160)};
}

class Cli : public testing::Test {
 protected:
  TempDir dir;
  // Must stay declared after dir: members are initialised in the order of declaration, and this
  // one writes into that directory. GoogleTest builds a new fixture for each test, so files do not
  // carry over from one test to the next.
  std::string valid = dir.write("rec.vob", join(valid_recording_plans()));
};

TEST_F(Cli, ValidRecordingPrintsSummary) {
  const CliRun r = run({valid});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The whole output is compared, so singular and plural, rounding and the order of streams by hex
  // id all matter. 4 packs of 2048 bytes make 8192. The payload of bd is 4 bytes shorter than that
  // of c0 because the AC-3 sub-stream header is not counted.
  EXPECT_EQ(r.out,
            valid + ": 4 packs, 8192 bytes\n"
            "  stream bd: 1 pack, 2016 payload bytes, pts 0.200 .. 0.200 s, 0 non-rising pts\n"
            "  stream c0: 1 pack, 2020 payload bytes, pts 0.200 .. 0.200 s, 0 non-rising pts\n"
            "  stream e0: 2 packs, 4024 payload bytes, pts 0.200 .. 0.200 s\n"
            "ok: 1 file, 4 packs, 3 streams, scr 0.011 .. 0.016 s\n");
}

// After a -retry gap the recording goes on in a file with a system header and a time base of its
// own: each such segment is judged as a recording alone, so neither the SCR and PTS that begin
// anew nor the system header count as faults; the other rules hold within each segment.
struct SegmentCase {
  const char* name;
  bool system_header;      // the second file's first pack carries one
  std::uint64_t scr;       // the second file's first SCR
  std::uint64_t audio_pts;  // of its audio packets
  int status;
  const char* final_line;  // with --quiet, all that is printed; problems before it
};
void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class Segments : public testing::TestWithParam<SegmentCase> {};

// Joins the four valid packs with a second file of three packs (video, MPEG audio, AC-3) whose
// SCR, PTS and system header come from the case. That is why each final line counts 7 packs.
TEST_P(Segments, EachTimeBaseOnItsOwn) {
  const SegmentCase& c = GetParam();
  TempDir dir;
  const std::string first = dir.write("rec_1.vob", join(valid_recording_plans()));
  PackPlan opening = first_video_pack(c.scr);
  if (!c.system_header) opening.system_header_streams.clear();
  const std::string second =
      dir.write("rec_2.vob", join({opening, audio_pack(c.scr + kScrStep, kAudio, c.audio_pts),
                                   audio_pack(c.scr + 2 * kScrStep, kAc3, c.audio_pts)}));
  const CliRun r = run({"--quiet", first, second});
  EXPECT_EQ(r.status, c.status) << r.out;
  std::string expected = c.final_line;
  // The expected texts name the files as {1} and {2}, since the temporary paths are known only at
  // run time. Each loop ends when no mark is left, so a path must not contain its own mark.
  for (std::size_t at; (at = expected.find("{1}")) != std::string::npos;) expected.replace(at, 3, first);
  for (std::size_t at; (at = expected.find("{2}")) != std::string::npos;) expected.replace(at, 3, second);
  EXPECT_EQ(r.out, expected);
}

// A new segment takes both a system header and an SCR that goes back; the cases go through the
// four combinations. The range in the final line runs from the first SCR to the last, not to the
// highest: in the third case it ends at 1294 ticks (0.014 s) although 1441 came before. Case names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Segments,
    testing::Values(
        SegmentCase{"new_time_base", true, 1000, 18000, 0,
                    "segment 1 of 2 (a time base of its own): {1}\n"
                    "segment 2 of 2 (a time base of its own): {2}\n"
                    "ok: 2 files, 7 packs, 3 streams, 2 segments, scr 0.011 .. 0.016 s; 0.011 .. 0.014 s\n"},
        // A split: the SCR goes on, no system header; one segment.
        SegmentCase{"split_goes_on", false, kNext, 20160, 0, "ok: 2 files, 7 packs, 3 streams, scr 0.011 .. 0.021 s\n"},
        // The SCR back without a system header is no new time base but a fault, and so are the
        // audio time stamps that go back with it.
        SegmentCase{"scr_back_without_system_header", false, 1000, 18000, 1,
                    "{2}: pack 0: SCR does not rise (1441 then 1000 ticks)\n"
                    "{2}: pack 1: PTS of stream c0 does not rise (18000 then 18000 ticks, 0.200 then 0.200 s)\n"
                    "{2}: pack 2: PTS of sub-stream 80 does not rise (18000 then 18000 ticks, 0.200 then 0.200 s)\n"
                    "FAILED: 3 problems; 2 files, 7 packs, 3 streams, scr 0.011 .. 0.014 s\n"},
        // A system header where the SCR goes on: a fault of its own, no new segment.
        SegmentCase{"system_header_in_a_split", true, kNext, 20160, 1,
                    "{2}: pack 0: system header in a later pack (only the first pack carries one)\n"
                    "FAILED: 1 problem; 2 files, 7 packs, 3 streams, scr 0.011 .. 0.021 s\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, QuietPrintsOnlyTheFinalLine) {
  const CliRun r = run({"--quiet", valid});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ok: 1 file, 4 packs, 3 streams, scr 0.011 .. 0.016 s\n");
}

// The second file carries on the SCR, so there is one segment and no problem. Streams are counted
// once over the recording: c0 and e0 occur in both files, yet the final line says 3.
TEST_F(Cli, TwoFilesAddTotals) {
  const std::string second = dir.write("rec2.vob", join(second_file_plans()));
  const CliRun r = run({valid, second});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(second + ": 2 packs, 4096 bytes\n"
                       "  stream c0: 1 pack, 2020 payload bytes, pts 0.224 .. 0.224 s, "
                       "0 non-rising pts\n"),
            std::string::npos)
      << r.out;
  // The totals join both files: c0 has 2020 + 2020 = 4040 bytes and its PTS range spans from the
  // first file's 0.200 s to the second's 0.224 s, while bd, absent from the second file, keeps its
  // figures.
  EXPECT_NE(r.out.find("all files: 6 packs\n"
                       "  stream bd: 1 pack, 2016 payload bytes, pts 0.200 .. 0.200 s, "
                       "0 non-rising pts\n"
                       "  stream c0: 2 packs, 4040 payload bytes, pts 0.200 .. 0.224 s, "
                       "0 non-rising pts\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ok: 2 files, 6 packs, 3 streams, scr 0.011 .. 0.019 s\n"),
            std::string::npos);
}

TEST_F(Cli, FilesAreCheckedInTheOrderGiven) {
  const std::string second = dir.write("rec2.vob", join(second_file_plans()));
  const CliRun r = run({"--quiet", second, valid});
  EXPECT_EQ(r.status, 1);
  // The first file given opens the recording, without a system header; the second, with one and
  // an SCR lower than where the first ended, begins a time base of its own.
  EXPECT_EQ(r.out,
            second + ": pack 0: first pack of the recording has no system header\n" +
            "segment 1 of 2 (a time base of its own): " + second + "\n" +
            "segment 2 of 2 (a time base of its own): " + valid + "\n" +
            "FAILED: 1 problem; 2 files, 6 packs, 3 streams, 2 segments, scr 0.018 .. 0.019 s; 0.011 .. 0.016 s\n");
}

// A numbered series given as the shell sorts it (10 before 2) is checked in the order of its number.
TEST_F(Cli, SeriesFilesAreCheckedInTheOrderOfTheirNumber) {
  const std::string first = dir.write("vts_01_9.vob", join(valid_recording_plans()));
  const std::string second = dir.write("vts_01_10.vob", join(second_file_plans()));
  // The files are passed in the wrong order on purpose. Taken as given, number 10 would open the
  // recording without a system header and fail as in the test above, so status 0 shows that 9 was
  // checked first.
  const CliRun r = run({"--quiet", second, first});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "ok: 2 files, 6 packs, 3 streams, scr 0.011 .. 0.019 s\n");
}

TEST_F(Cli, ProblemsComeBeforeTheSummary) {
  auto plans = valid_recording_plans();
  // Pack numbers start at 0, so this is the fourth and last pack: video, but with no sequence
  // header to justify the flag.
  plans[3].aligned = true;
  const std::string bad = dir.write("bad.vob", join(plans));
  const CliRun r = run({bad});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start of the text, so this demands that the
  // problem line comes first and the file's summary right after it.
  EXPECT_EQ(r.out.rfind(bad + ": pack 3: data_alignment flag without a sequence header "
                              "(stream e0)\n" + bad + ": 4 packs, 8192 bytes\n", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\nFAILED: 1 problem; 1 file, 4 packs, 3 streams, scr 0.011 .. 0.016 s\n"),
            std::string::npos);
}

// 30 whole packs of junk give one problem each: nothing more is reported for a pack whose start
// code is wrong. Packs 0 to 19 are printed and the other 10 only counted, but the verdict still
// gives all 30.
TEST_F(Cli, StopsPrintingAfterTwentyProblems) {
  const std::string junk = dir.write("junk.vob", ByteVec(30 * kPack, 0x47));
  const CliRun r = run({"--quiet", junk});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(junk + ": pack 19: bad pack start code (47 47 47 47)\n"
                       "... and 10 more problems\n"
                       "FAILED: 30 problems; 1 file, 30 packs, 0 streams, scr none\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("pack 20:"), std::string::npos);
}

TEST_F(Cli, ExpectStreams) {
  EXPECT_EQ(run({"--quiet", "--expect-streams", "3", valid}).status, 0);
  const CliRun r = run({"--quiet", "--expect-streams", "2", valid});
  EXPECT_EQ(r.status, 1);
  // The stream count belongs to no single pack, so the problem is reported under "recording"
  // instead of a file name and pack number.
  EXPECT_EQ(r.out.rfind("recording: number of streams differs from --expect-streams "
                        "(3 seen, 2 expected)\n", 0),
            0u);
}

// Zero bytes are a whole number of packs, namely none, so the empty file has one problem. The
// five-byte file has two: a remainder after the last whole pack, and no whole pack at all.
TEST_F(Cli, EmptyAndTruncatedFilesAreProblemsNotCrashes) {
  const std::string empty = dir.write("empty.vob", {});
  const CliRun e = run({"--quiet", empty});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.out, empty + ": file holds no whole pack (0 bytes)\n"
                   "FAILED: 1 problem; 1 file, 0 packs, 0 streams, scr none\n");
  const std::string tiny = dir.write("tiny.vob", {0x00, 0x00, 0x01, 0xBA, 0x44});
  const CliRun t = run({"--quiet", tiny});
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.out, tiny + ": file size is not a whole number of 2048-byte packs "
                          "(5 bytes after the last whole pack)\n" +
                   tiny + ": file holds no whole pack (5 bytes)\n"
                          "FAILED: 2 problems; 1 file, 0 packs, 0 streams, scr none\n");
}

TEST_F(Cli, UnreadableFileIsStatusTwo) {
  // The readable file comes first, yet nothing may reach stdout: an input that cannot be read
  // stops the run without a partial report.
  const CliRun missing = run({valid, dir.path("missing.vob")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "ps_check: cannot read " + dir.path("missing.vob") + ": No such file or directory\n");
  // An empty name stands for the temporary directory itself. The text looked for is the system's
  // own error message.
  const CliRun directory = run({dir.path("")});
  EXPECT_EQ(directory.status, 2);
  EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;
}

// One faulty command line and the message it must give, without the program name in front and the
// usage text behind.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;
};

TEST_F(Cli, UsageErrorsAreStatusTwo) {
  const std::string out = dir.path("out.es");
  // Each line has one fault, with the other arguments in order, so that no other message can come
  // first. 1c0 is valid hex but more than one byte holds (448 > 255), so it is refused like zz.
  const UsageCase cases[] = {
      {{}, "no file given"},
      {{"--bogus", valid}, "unknown option --bogus"},
      {{valid, "--expect-streams"}, "--expect-streams needs a value"},
      {{"--expect-streams", "two", valid}, "--expect-streams needs a number, not two"},
      {{"--demux", "zz", valid, "-o", out}, "--demux needs a hex stream id (e.g. c0), not zz"},
      {{"--demux", "1c0", valid, "-o", out}, "--demux needs a hex stream id (e.g. c0), not 1c0"},
      {{"--demux", "c0", valid}, "--demux needs -o OUT"},
      {{"-o", out, valid}, "-o needs --demux"},
      {{"--pes", "--demux", "c0", valid, "-o", out}, "--pes and --demux exclude each other"},
      {{"--pes", "--expect-streams", "1", valid}, "--expect-streams checks program streams only"},
  };
  for (const UsageCase& c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    // The message must open stderr and the usage text must follow on the next line.
    EXPECT_EQ(r.err.rfind("ps_check: " + c.message + "\nusage: ps_check", 0), 0u) << r.err;
  }
}

// Help that was asked for is a success and goes to stdout; the usage text after an error goes to
// stderr with status 2.
TEST_F(Cli, HelpGoesToStdout) {
  const CliRun r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: ps_check [--quiet] [--expect-streams N] [--continuation] [--dvd] [--model] FILE...\n", 0), 0u);
}

// --dvd reaches the checker: a recording without navigation packs fails with the first of them.
TEST_F(Cli, DvdDemandsNavigationPacks) {
  const CliRun r = run({"--quiet", "--dvd", valid});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(valid + ": pack 0: file does not begin with a navigation pack (stream e0, sequence header)\n", 0),
            0u)
      << r.out;
}

TEST_F(Cli, DashDashEndsOptions) {
  const std::string odd = dir.write("--quiet", join(valid_recording_plans()));
  (void)odd;
  // The file is itself named --quiet. Its summary line in the output proves that the name was
  // taken as a file, since the option would have suppressed that line.
  const CliRun r = run({"--", dir.path("--quiet")});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--quiet: 4 packs"), std::string::npos);
}

// Each packet takes 114 bytes: 6 up to the end of the length field, 3 of flags and header length,
// 5 of PTS and 100 of payload. Two make the 228 bytes of the summary.
TEST_F(Cli, PesModeSummaryAndStatus) {
  ByteVec audio = pes_packet(kAudio, 18000, 100);
  append(audio, pes_packet(kAudio, 20160, 100));
  const std::string good = dir.write("a.mpa", audio);
  const CliRun r = run({"--pes", good});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, good + ": 228 bytes\n"
                   "  stream c0: 2 packets, 2 pts, 200 payload bytes, pts 0.200 .. 0.224 s\n"
                   "ok: 1 file, 2 packets\n");

  // One byte off the end leaves 227. The second packet starts at byte 114 and its length field
  // promises 108 bytes after the first 6, but 227 - 114 - 6 = 107 are left. The cut packet is not
  // counted, so the two files together give 3 packets.
  audio.pop_back();
  const std::string cut = dir.write("cut.mpa", audio);
  const CliRun bad = run({"--pes", "--quiet", good, cut});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, cut + ": packet 1 (byte 114): PES packet runs past the end of the file "
                           "(PES_packet_length 108, 107 bytes left)\n"
                           "FAILED: 1 problem; 2 files, 3 packets\n");
}

// Adds a second file and an output path to the fixture. The base class is built first, so dir is
// ready when these members use it.
class Demux : public Cli {
 protected:
  std::string second = dir.write("rec2.vob", join(second_file_plans()));
  std::string out = dir.path("out.es");

  // The reference for a demuxed stream, taken from the plans instead of the files: the payloads of
  // the packs with this id, in file order and then pack order.
  ByteVec expected(std::uint8_t id) const {
    ByteVec bytes;
    for (const auto& plans : {valid_recording_plans(), second_file_plans()})
      for (const PackPlan& plan : plans)
        if (plan.stream_id == id) append(bytes, build(plan).payload);
    return bytes;
  }
};

TEST_F(Demux, WritesEachStreamsPayloadAcrossFiles) {
  for (std::uint8_t id : {kVideo, kAudio, kAc3}) {
    const ByteVec want = expected(id);
    // The ids are spelled in three ways on purpose: plain hex, with 0x in front, and in capitals.
    const std::string sid = id == kVideo ? "e0" : id == kAudio ? "0xc0" : "BD";
    const CliRun r = run({"--demux", sid, valid, second, "-o", out});
    EXPECT_EQ(r.status, 0) << r.out;
    // All three runs write to the same path, so equality also shows that each run replaces what
    // the one before it left.
    EXPECT_EQ(dir.read("out.es"), want) << sid;
    EXPECT_NE(r.out.find("ok: demux "), std::string::npos);
    EXPECT_NE(r.out.find(" bytes to " + out + "\n"), std::string::npos);
  }
  const CliRun audio = run({"--demux", "c0", valid, second, "-o", out});
  EXPECT_EQ(audio.out, "ok: demux c0: 2 packs, 4040 bytes to " + out + "\n");
}

// A well-formed id that does not occur is a problem of the recording (status 1), not a usage error
// (status 2), and no payload is written.
TEST_F(Demux, AbsentStreamIsAProblem) {
  const CliRun r = run({"--demux", "c5", valid, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "recording: no pack of the stream to demux (c5)\n"
                   "FAILED: 1 problem; demux c5: 0 packs, 0 bytes to " + out + "\n");
  EXPECT_TRUE(dir.read("out.es").empty());
}

TEST_F(Demux, DefectsAreStillReported) {
  auto plans = valid_recording_plans();
  // An SCR equal to the one before is already a fault, since it must rise strictly.
  plans[1].scr = plans[0].scr;
  const std::string bad = dir.write("bad.vob", join(plans));
  const CliRun r = run({"--demux", "c0", bad, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(bad + ": pack 1: SCR does not rise (1000 then 1000 ticks)\n", 0), 0u);
  // The fault does not stop the extraction: the payload of the one audio pack is still written in
  // full.
  EXPECT_EQ(dir.read("out.es").size(), 2020u);
}

TEST_F(Demux, UnwritableOutputIsStatusTwo) {
  const CliRun r = run({"--demux", "c0", valid, "-o", dir.path("no/such/dir/out.es")});
  EXPECT_EQ(r.status, 2);
  // Unlike a usage error, this prints the message alone, with no usage text after it.
  EXPECT_EQ(r.err, "ps_check: cannot write " + dir.path("no/such/dir/out.es") + "\n");
}

}  // namespace
}  // namespace psc_test
