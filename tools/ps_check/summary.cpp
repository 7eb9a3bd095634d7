/*
 * Turns the numbers gathered by the checks into the text shown after them, for recordings made of
 * packs and for PES files. The functions keep no state. Those named print_ write finished lines to
 * the stream, while the others return text without a line end, which the caller has to add. Both
 * closing lines open with verdict(), so success and failure read the same for either kind of
 * input.
 */
#include "summary.h"

#include <set>

#include "format.h"
#include "stream_ids.h"

namespace ps_check {

namespace {

// Reads last_pts on the strength of first_pts alone, so whoever fills StreamStats must set the two
// together.
std::string pts_range(const StreamStats& stats) {
  if (!stats.first_pts) return "no pts";
  return "pts " + format_seconds(*stats.first_pts) + " .. " +
         format_seconds(*stats.last_pts) + " s";
}

void print_streams(std::ostream& out, const StreamMap& streams) {
  for (const auto& [id, stats] : streams) out << stream_line(id, stats) << '\n';
}

}  // namespace

void print_problems(std::ostream& out, const ProblemLog& log) {
  for (const Problem& problem : log.kept()) out << format_problem(problem) << '\n';
  // The log counts more problems than it keeps: with 25 counted and 20 kept, the last line speaks
  // of 5 more. The comparison also keeps the unsigned subtraction from wrapping.
  if (log.count() > log.kept().size())
    out << "... and " << count_of(log.count() - log.kept().size(), "more problem")
        << '\n';
}

std::string stream_line(std::uint8_t id, const StreamStats& stats) {
  std::string line = "  stream " + hex_byte(id) + ": " + count_of(stats.packs, "pack") +
                     ", " + std::to_string(stats.payload_bytes) + " payload bytes, " +
                     pts_range(stats);
  // Video with B-pictures is sent in decoding order, where a PTS may rightly go back, so the count
  // is given for audio ids only.
  if (is_audio_id(id)) line += ", " + std::to_string(stats.non_rising_pts) + " non-rising pts";
  return line;
}

std::string pes_stream_line(std::uint8_t id, const StreamStats& stats) {
  // For PES files the packs member counts packets.
  return "  stream " + hex_byte(id) + ": " + count_of(stats.packs, "packet") + ", " +
         std::to_string(stats.pts_count) + " pts, " + std::to_string(stats.payload_bytes) +
         " payload bytes, " + pts_range(stats);
}

void print_recording_summary(std::ostream& out, const RecordingStats& stats) {
  for (const FileStats& file : stats.files) {
    out << file.name << ": " << count_of(file.packs, "pack") << ", " << file.bytes
        << " bytes\n";
    print_streams(out, file.streams);
  }
  // With a single file the totals would only repeat its own lines.
  if (stats.files.size() > 1) {
    out << "all files: " << count_of(stats.packs, "pack") << '\n';
    print_streams(out, stats.streams);
  }
}

// Each result ends in its own separator, so callers append the first count directly.
std::string verdict(std::uint64_t problems) {
  if (problems == 0) return "ok: ";
  return "FAILED: " + count_of(problems, "problem") + "; ";
}

namespace {
std::string scr_range(const RecordingStats& stats) {
  if (!stats.first_scr) return "none";
  return format_seconds(*stats.first_scr) + " .. " + format_seconds(*stats.last_scr) + " s";
}
}  // namespace

// index counts from 0, so index 1 of 2 prints "segment 2 of 2". files must not be empty, because
// front() is read unconditionally.
std::string segment_line(std::size_t index, std::size_t count, const std::vector<std::string>& files) {
  return "segment " + std::to_string(index + 1) + " of " + std::to_string(count) + " (a time base of its own): " +
         files.front() + (files.size() > 1 ? " .. " + files.back() : "");
}

std::string recording_final_line(const std::vector<RecordingStats>& segments, std::uint64_t problems) {
  std::uint64_t files = 0, packs = 0, navigation_packs = 0;
  std::set<StreamKey> streams;
  for (const RecordingStats& stats : segments) {
    files += stats.files.size();
    packs += stats.packs;
    navigation_packs += stats.navigation_packs;
    // Files and packs add up over the segments, but a stream found in several of them counts once:
    // two segments with the same three keys give 3 streams.
    streams.insert(stats.stream_keys.begin(), stats.stream_keys.end());
  }
  std::string line = verdict(problems) + count_of(files, "file") + ", " + count_of(packs, "pack") + ", " +
                     count_of(streams.size(), "stream") + ", ";
  if (navigation_packs != 0) line += count_of(navigation_packs, "navigation pack") + ", ";
  if (segments.size() > 1) line += count_of(segments.size(), "segment") + ", ";
  line += "scr ";
  // Every segment has its own time base, so the ranges are listed side by side and not merged into
  // one.
  for (std::size_t i = 0; i < segments.size(); ++i) line += (i == 0 ? "" : "; ") + scr_range(segments[i]);
  return line;
}

void print_pes_summary(std::ostream& out, const std::vector<PesFileStats>& files) {
  for (const PesFileStats& file : files) {
    out << file.name << ": " << file.bytes << " bytes";
    // Without a stream id the line ends after the byte count.
    if (file.stream_id)
      out << '\n' << pes_stream_line(*file.stream_id, file.stream);
    out << '\n';
  }
}

std::string pes_final_line(const std::vector<PesFileStats>& files, std::uint64_t problems) {
  std::uint64_t packets = 0;
  for (const PesFileStats& file : files) packets += file.stream.packs;
  return verdict(problems) + count_of(files.size(), "file") + ", " +
         count_of(packets, "packet");
}

}  // namespace ps_check
