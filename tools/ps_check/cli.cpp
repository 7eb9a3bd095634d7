/*
 * Turns a parsed command line into a program stream check, a PES file check, a demux or the usage
 * text, and gives back the exit status. Each of the three working runs gathers its findings in one
 * ProblemLog, prints them only after reading has ended, and closes with a final line. An input
 * that cannot be read ends the run early, with a message on the error stream and none of the
 * report.
 */
#include "cli.h"

#include <fstream>

#include "decoder_model.h"
#include "demux.h"
#include "format.h"
#include "options.h"
#include "pes_file_check.h"
#include "problems.h"
#include "program_files.h"
#include "recording_check.h"
#include "summary.h"
#include "time_base_segments.h"

namespace ps_check {

namespace {

int read_failed(const ReadFailure& failure, std::ostream& err) {
  err << "ps_check: cannot read " << failure.path << ": " << failure.error << '\n';
  return kExitUsage;
}

int verdict_status(const ProblemLog& log) {
  return log.count() == 0 ? kExitOk : kExitProblems;
}

// One segment of a time base of its own: its checks and its model, as of a recording alone.
struct SegmentResult {
  std::vector<std::string> files;
  RecordingStats stats;
  // Stays empty when the model is not asked for, so no model lines are printed.
  std::vector<StreamModel> streams;
};

// Fills `result` only once every file of the segment has been read; after a read failure it is
// left as it came. The checker and the model are new for each segment, while the log is shared, so
// problems add up over the segments.
std::optional<ReadFailure> check_segment(const Options& options, const std::vector<std::string>& files,
                                         bool continuation, ProblemLog& log, SegmentResult& result) {
  RecordingChecker checker(log, continuation, options.dvd);
  DecoderModel model;
  PackVisitor visit;
  FileVisitor begin;
  if (options.model) {
    // The callbacks hold `model` by reference, which is enough because they are used only during
    // the check_program_files call below.
    visit = [&model](Bytes pack, const PackInfo& info) { model.add_pack(pack, info); };
    begin = [&model](const std::string& path) { model.begin_file(path); };
  }
  if (auto failure = check_program_files(files, checker, visit, begin)) return failure;
  checker.finish(options.expect_streams);
  if (options.model) result.streams = model.finish(log);
  result.files = files;
  result.stats = checker.stats();
  return std::nullopt;
}

int run_program_stream(const Options& options, std::ostream& out, std::ostream& err) {
  ProblemLog log;
  std::vector<SegmentResult> results;
  for (const std::vector<std::string>& files : time_base_segments(options.files)) {
    // Added before the test below, so a size of 1 means the first segment.
    results.emplace_back();
    // Only the first segment may continue a recording whose start is not given.
    const bool continuation = options.continuation && results.size() == 1;
    if (const auto failure = check_segment(options, files, continuation, log, results.back()))
      return read_failed(*failure, err);
  }
  print_problems(out, log);
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results.size() > 1) out << segment_line(i, results.size(), results[i].files) << '\n';
    if (!options.quiet) print_recording_summary(out, results[i].stats);
    // Model lines are printed in quiet mode too; only the recording summary is left out.
    for (const StreamModel& stream : results[i].streams) out << model_line(stream) << '\n';
  }
  std::vector<RecordingStats> stats;
  for (const SegmentResult& result : results) stats.push_back(result.stats);
  out << recording_final_line(stats, log.count()) << '\n';
  return verdict_status(log);
}

int run_pes(const Options& options, std::ostream& out, std::ostream& err) {
  ProblemLog log;
  std::vector<PesFileStats> stats;
  if (const auto failure = check_pes_files(options.files, log, stats))
    return read_failed(*failure, err);
  print_problems(out, log);
  if (!options.quiet) print_pes_summary(out, stats);
  out << pes_final_line(stats, log.count()) << '\n';
  return verdict_status(log);
}

int run_demux(const Options& options, std::ostream& out, std::ostream& err) {
  // Opened before any input is read, so a path that cannot be written ends the run at once.
  std::ofstream output(options.output, std::ios::binary | std::ios::trunc);
  if (!output) {
    err << "ps_check: cannot write " << options.output << '\n';
    return kExitUsage;
  }
  ProblemLog log;
  RecordingChecker checker(log, options.continuation, options.dvd);
  Demuxer demuxer(options.demux_stream_id, output);
  // Passed by reference so that the pack and byte counts read below are those of this same object.
  if (const auto failure = check_program_files(options.files, checker, std::ref(demuxer)))
    return read_failed(*failure, err);
  // Buffered bytes may fail only when they reach the disk; flushing first lets the test below see
  // that.
  output.flush();
  if (!output) {
    err << "ps_check: cannot write " << options.output << '\n';
    return kExitUsage;
  }
  checker.finish(std::nullopt);
  // An empty result counts as a problem and so changes the exit status. It has to be logged before
  // the problems are printed.
  if (demuxer.packs() == 0)
    log.add({"", "", "no pack of the stream to demux", hex_byte(demuxer.stream_id())});
  print_problems(out, log);
  out << verdict(log.count()) << "demux " << hex_byte(demuxer.stream_id()) << ": "
      << count_of(demuxer.packs(), "pack") << ", " << demuxer.bytes() << " bytes to "
      << options.output << '\n';
  return verdict_status(log);
}

}  // namespace

int run_ps_check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParsedOptions parsed = parse_options(args);
  if (!parsed.options) {
    err << "ps_check: " << parsed.error << '\n' << kUsage;
    return kExitUsage;
  }
  const Options& options = *parsed.options;
  switch (options.mode) {
    case Mode::help:
      out << kUsage;
      return kExitOk;
    case Mode::pes:
      return run_pes(options, out, err);
    case Mode::demux:
      return run_demux(options, out, err);
    case Mode::program_stream:
      break;
  }
  return run_program_stream(options, out, err);
}

}  // namespace ps_check
