// The text printed after the checks: per-file and per-stream numbers, and
// one closing line that says ok or FAILED.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pes_file_check.h"
#include "problems.h"
#include "recording_check.h"

namespace ps_check {

// The kept problems, one a line, and how many more were not printed.
void print_problems(std::ostream& out, const ProblemLog& log);

// "  stream c0: 80 packs, 153600 payload bytes, pts 0.200 .. 8.000 s, 0 non-rising pts"
std::string stream_line(std::uint8_t id, const StreamStats& stats);
// "  stream c0: 1234 packets, 1234 pts, 512000 payload bytes, pts 0.200 .. 8.000 s"
std::string pes_stream_line(std::uint8_t id, const StreamStats& stats);

void print_recording_summary(std::ostream& out, const RecordingStats& stats);
// "ok: 1 file, 1480 packs, 3 streams, scr 0.000 .. 8.010 s"; over segments of time bases of their
// own "ok: 3 files, 2960 packs, 3 streams, 2 segments, scr 0.000 .. 8.010 s; 0.000 .. 4.020 s".
std::string recording_final_line(const std::vector<RecordingStats>& segments, std::uint64_t problems);
// "segment 2 of 2 (a time base of its own): vts_01_3.vob .. vts_01_4.vob", before its lines.
std::string segment_line(std::size_t index, std::size_t count, const std::vector<std::string>& files);

void print_pes_summary(std::ostream& out, const std::vector<PesFileStats>& files);
// "ok: 2 files, 2468 packets"
std::string pes_final_line(const std::vector<PesFileStats>& files, std::uint64_t problems);

// "ok: " or "FAILED: 3 problems; "
std::string verdict(std::uint64_t problems);

}  // namespace ps_check
