// Writes a transport stream file to standard output again and again, each repetition with its
// PTS, DTS and PCR moved on by the span of the file, so a remuxer reads one continuous stream.
//   ts_loop FILE [REPETITIONS]      (0 or none: until the reader goes away)
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
constexpr size_t kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;
constexpr int64_t kTimestampWrap = int64_t{1} << 33;
constexpr int64_t kFrameTicks = 3600;  // one frame at 25 Hz in 90 kHz ticks, the gap between repetitions
constexpr uint8_t kPtsFlag = 0x80;
constexpr uint8_t kDtsFlag = 0x40;
constexpr uint8_t kPcrFlag = 0x10;
constexpr size_t kWriteChunk = 1 << 20;

int64_t read_timestamp(const uint8_t* p) {
  return (int64_t{p[0] & 0x0E} << 29) | (int64_t{p[1]} << 22) | (int64_t{p[2] & 0xFE} << 14) |
         (int64_t{p[3]} << 7) | (p[4] >> 1);
}

void write_timestamp(uint8_t* p, int64_t value) {
  p[0] = static_cast<uint8_t>((p[0] & 0xF1) | ((value >> 29) & 0x0E));
  p[1] = static_cast<uint8_t>(value >> 22);
  p[2] = static_cast<uint8_t>((p[2] & 0x01) | ((value >> 14) & 0xFE));
  p[3] = static_cast<uint8_t>(value >> 7);
  p[4] = static_cast<uint8_t>((p[4] & 0x01) | ((value << 1) & 0xFE));
}

// Where the payload of a packet begins and the PCR lies (nullptr if none).
struct packet_layout {
  size_t payload = kPacketSize;
  uint8_t* pcr = nullptr;
};

packet_layout layout_of(uint8_t* packet) {
  packet_layout layout;
  const int control = (packet[3] >> 4) & 0x3;
  size_t offset = 4;
  if (control & 0x2) {
    const size_t length = packet[4];
    if (length > 0 && (packet[5] & kPcrFlag) && length >= 7) layout.pcr = packet + 6;
    offset = 5 + length;
  }
  if ((control & 0x1) && offset < kPacketSize) layout.payload = offset;
  return layout;
}

// Calls f(pointer to a 5-byte PTS/DTS field) for each time stamp of a PES header at payload start.
template <typename F>
void for_each_timestamp(uint8_t* packet, const packet_layout& layout, F f) {
  const bool unit_start = packet[1] & 0x40;
  if (!unit_start || layout.payload + 14 > kPacketSize) return;
  uint8_t* pes = packet + layout.payload;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[6] & 0xC0) != 0x80) return;
  if (pes[7] & kPtsFlag) f(pes + 9);
  if ((pes[7] & kPtsFlag) && (pes[7] & kDtsFlag) && layout.payload + 19 <= kPacketSize) f(pes + 14);
}

int64_t repetition_span(std::vector<uint8_t>& ts) {
  int64_t low = kTimestampWrap;
  int64_t high = -1;
  for (size_t at = 0; at + kPacketSize <= ts.size(); at += kPacketSize) {
    uint8_t* packet = ts.data() + at;
    for_each_timestamp(packet, layout_of(packet), [&](uint8_t* field) {
      const int64_t value = read_timestamp(field);
      if (value < low) low = value;
      if (value > high) high = value;
    });
  }
  return high < 0 ? kFrameTicks : high - low + kFrameTicks;
}

void shift(std::vector<uint8_t>& ts, int64_t ticks) {
  for (size_t at = 0; at + kPacketSize <= ts.size(); at += kPacketSize) {
    uint8_t* packet = ts.data() + at;
    if (packet[0] != kSyncByte) continue;
    packet_layout layout = layout_of(packet);
    for_each_timestamp(packet, layout, [&](uint8_t* field) {
      write_timestamp(field, (read_timestamp(field) + ticks) % kTimestampWrap);
    });
    if (layout.pcr != nullptr) {
      uint8_t* p = layout.pcr;
      int64_t base = (int64_t{p[0]} << 25) | (int64_t{p[1]} << 17) | (int64_t{p[2]} << 9) | (int64_t{p[3]} << 1) |
                     (p[4] >> 7);
      base = (base + ticks) % kTimestampWrap;
      p[0] = static_cast<uint8_t>(base >> 25);
      p[1] = static_cast<uint8_t>(base >> 17);
      p[2] = static_cast<uint8_t>(base >> 9);
      p[3] = static_cast<uint8_t>(base >> 1);
      p[4] = static_cast<uint8_t>((p[4] & 0x7F) | ((base & 1) << 7));
    }
  }
}

bool write_all(const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t done = write(STDOUT_FILENO, p, n < kWriteChunk ? n : kWriteChunk);
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ts_loop FILE [REPETITIONS]\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (ts.size() < kPacketSize) {
    std::fprintf(stderr, "ts_loop: cannot read %s\n", argv[1]);
    return 1;
  }
  ts.resize(ts.size() - ts.size() % kPacketSize);
  const long repetitions = argc > 2 ? std::atol(argv[2]) : 0;
  const int64_t span = repetition_span(ts);
  for (long i = 0; repetitions == 0 || i < repetitions; ++i) {
    if (!write_all(ts.data(), ts.size())) return 0;
    shift(ts, span);
  }
  return 0;
}
