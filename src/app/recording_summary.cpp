/*
 * Builds the closing line of a recording in two steps: summarize_stream copies one channel's
 * counters into a plain stream_summary, and format_recording_summary turns collected values into
 * text without touching a channel. Optional parts hang on sentinels: a count of -1, a null kind or
 * an empty language leaves its words out. The result carries no line break; printing it is left to
 * the caller.
 */
#include "app/recording_summary.h"

#include <cinttypes>
#include <cstdio>

#include "input/cstream.h"

namespace {
// Bounds each formatted piece, not the whole line; the language, whose length is not fixed, is
// appended as a string instead.
constexpr int kFieldCapacity = 128;
constexpr unsigned kSecondsPerMinute = 60;

// One stream's part of the line. Further counts of a stream go here, each as ", N what".
std::string format_stream(const stream_summary& stream) {
  char text[kFieldCapacity];
  std::snprintf(text, sizeof text, "; 0x%02x PID 0x%x ", stream.stream_id, stream.pid);
  std::string field = text;
  if (stream.kind != nullptr) field += std::string(stream.kind) + " ";
  if (!stream.language.empty()) field += "(" + std::string(stream.language) + ") ";
  std::snprintf(text, sizeof text, "%" PRId64 " bytes received", stream.bytes_received);
  field += text;
  if (stream.datagrams_lost >= 0) {
    std::snprintf(text, sizeof text, ", %" PRId64 " datagrams lost", stream.datagrams_lost);
    field += text;
  }
  return field;
}
}  // namespace

// The language is not set here, so a caller that wants it shown fills it in afterwards.
stream_summary summarize_stream(const CStream& channel, uint8_t stream_id, int pid, bool udp) {
  stream_summary stream;
  stream.stream_id = stream_id;
  stream.pid = pid;
  stream.bytes_received = channel.buffer().context.bytes_received();
  if (carries_subtitles(channel.coding())) stream.kind = coding_name(channel.coding());
  if (udp) {
    stream.datagrams_lost = channel.stats().datagrams_lost.load(std::memory_order_relaxed);
  }
  return stream;
}

std::string format_recording_summary(const recording_summary& summary) {
  char text[kFieldCapacity];
  // Minutes do not roll over into hours: 3725 seconds give 062:05.
  std::snprintf(text, sizeof text, "recorded %03u:%02u: ", summary.seconds / kSecondsPerMinute,
                summary.seconds % kSecondsPerMinute);
  std::string line = text;
  if (summary.to_standard_output) {
    line += "to standard output, ";
  } else {
    std::snprintf(text, sizeof text, "%d file%s, ", summary.files, summary.files == 1 ? "" : "s");
    line += text;
  }
  std::snprintf(text, sizeof text, "%" PRId64 " bytes written", summary.bytes_written);
  line += text;
  // Zero gaps are still printed, as ", 0 gaps".
  if (summary.gaps >= 0) {
    std::snprintf(text, sizeof text, ", %d gap%s", summary.gaps, summary.gaps == 1 ? "" : "s");
    line += text;
  }
  for (const stream_summary& stream : summary.streams) line += format_stream(stream);
  for (const int pid : summary.silent_pids) {
    std::snprintf(text, sizeof text, "; PID 0x%x delivered nothing", pid);
    line += text;
  }
  return line;
}
