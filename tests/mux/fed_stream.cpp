#include "fed_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "mux/pack_header.h"

namespace quorix_test {

namespace {
constexpr int32_t kBufferBytes = 4 << 20;
// Once everything is fed, one byte now and then: the scanner waits for the header after the last
// unit, and a wait that sees no new byte for about three seconds ends the process.
constexpr uint8_t kTrickleByte = 0xFF;
constexpr auto kTricklePeriod = std::chrono::milliseconds(20);
}  // namespace

bytes filler(size_t n, uint8_t seed) {
  bytes out(n);
  // Values 1..255; a 0xFF is always followed by 13, so no MPEG audio frame start either.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((seed + 13 * i) % 255 + 1);
  return out;
}

bytes video_unit(uint8_t code, size_t size, uint8_t seed) {
  bytes out = {0x00, 0x00, 0x01, code};
  append(out, filler(size - 4, seed));
  return out;
}

namespace {
// Spreads the 33 bits as 3, 15 and 15, each group followed by a marker bit of 1; the prefix brings
// the first marker. 90000 becomes 21 00 05 BF 21.
void put_pts(bytes& out, uint64_t pts, uint8_t prefix = 0x21) {
  out.push_back(static_cast<uint8_t>(prefix | ((pts >> 29) & 0x0E)));
  out.push_back(static_cast<uint8_t>(pts >> 22));
  out.push_back(static_cast<uint8_t>(((pts >> 14) & 0xFE) | 0x01));
  out.push_back(static_cast<uint8_t>(pts >> 7));
  out.push_back(static_cast<uint8_t>(((pts << 1) & 0xFE) | 0x01));
}

bytes header(uint8_t sid, std::optional<uint64_t> pts, size_t declared_length) {
  bytes out = {0x00, 0x00, 0x01, sid, static_cast<uint8_t>(declared_length >> 8),
               static_cast<uint8_t>(declared_length), 0x80, static_cast<uint8_t>(pts ? 0x80 : 0x00),
               static_cast<uint8_t>(pts ? 5 : 0)};
  if (pts) put_pts(out, *pts);
  return out;
}
}  // namespace

bytes pes_packet(uint8_t sid, std::optional<uint64_t> pts, const bytes& payload) {
  // The length field counts what follows it: 3 fixed bytes, 5 for a PTS, then the payload, so 100
  // bytes with a PTS give 108.
  size_t length = 3 + (pts ? 5 : 0) + payload.size();
  bytes out = header(sid, pts, length > 0xFFFF ? 0 : length);
  append(out, payload);
  return out;
}

bytes pes_packet_with_dts(uint8_t sid, uint64_t pts, uint64_t dts, const bytes& payload) {
  // 13 is 3 fixed bytes plus two 5-byte timestamps. Nothing falls back to 0 here, so the payload
  // may have at most 65522 bytes.
  bytes out = {0x00, 0x00, 0x01, sid, static_cast<uint8_t>((13 + payload.size()) >> 8),
               static_cast<uint8_t>(13 + payload.size()), 0x80, 0xC0, 10};
  put_pts(out, pts, 0x31);
  put_pts(out, dts, 0x11);
  append(out, payload);
  return out;
}

bytes pes_header_only(uint8_t sid, uint64_t pts, int declared_length, const bytes& payload) {
  bytes out = header(sid, pts, static_cast<size_t>(declared_length));
  append(out, payload);
  return out;
}

bytes mpeg_audio_payload(size_t size, size_t junk, uint8_t seed) {
  bytes out(junk, 0x11);
  // Whole frames are added until size is reached, then the tail is cut: size 1000 with junk 10
  // grows to 1162 and keeps 414 bytes of the second frame.
  while (out.size() < size) {
    append(out, {0xFF, 0xFD, 0xA4, 0x00});  // MPEG-1 layer II, 192 kbit/s, 48 kHz: 576 bytes
    append(out, filler(572, static_cast<uint8_t>(seed + out.size())));
  }
  out.resize(size);
  return out;
}

bytes audio_pes_stream(uint8_t sid, const std::vector<timed_payload>& units) {
  bytes stream;
  for (const timed_payload& u : units) append(stream, pes_packet(sid, u.pts, u.payload));
  // units must not be empty. The closing PTS wraps at 33 bits. 8892 declared bytes stay missing,
  // which the trickle alone would take almost three minutes to supply.
  append(stream, pes_header_only(sid, (units.back().pts + 3000) % (uint64_t{1} << 33), 9000, filler(100, 1)));
  return stream;
}

bytes slice(const bytes& from, size_t begin, size_t end) {
  return bytes(from.begin() + static_cast<std::ptrdiff_t>(begin), from.begin() + static_cast<std::ptrdiff_t>(end));
}

bytes join(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& part : parts) append(out, part);
  return out;
}

// The two vectors must be different objects, as insert may not take a range from its own
// container.
void append(bytes& to, const bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

std::string hex(const uint8_t* p, size_t n) {
  std::string out;
  char text[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(text, sizeof text, i == 0 ? "%02X" : " %02X", p[i]);
    out += text;
  }
  return out;
}

uint64_t read_pts(const uint8_t* f) {
  return (static_cast<uint64_t>(f[0] & 0x0E) << 29) | (static_cast<uint64_t>(f[1]) << 22) |
         (static_cast<uint64_t>(f[2] >> 1) << 15) | (static_cast<uint64_t>(f[3]) << 7) |
         static_cast<uint64_t>(f[4] >> 1);
}

bool pts_markers_ok(const uint8_t* f) { return (f[0] & 0xF1) == 0x21 && (f[2] & 1) && (f[4] & 1); }

pes_view parse_pes(const uint8_t* p, size_t available) {
  pes_view v;
  if (available < 9) return v;
  v.start_code = p[0] == 0 && p[1] == 0 && p[2] == 1;
  v.sid = p[3];
  v.length = p[4] * 256 + p[5];
  v.flags1 = p[6];
  v.flags2 = p[7];
  v.header_data_length = p[8];
  if ((v.flags2 & 0x80) && available >= 14) {
    v.pts = read_pts(p + 9);
    v.pts_field_ok = pts_markers_ok(p + 9);
  }
  // With both timestamps the PTS prefix is 0011, which the check above rejects, so the result is
  // set anew from both fields.
  if ((v.flags2 & 0xC0) == 0xC0 && available >= 19) {
    v.dts = read_pts(p + 14);
    v.pts_field_ok = (p[9] & 0xF1) == 0x31 && (p[11] & 1) && (p[13] & 1) && (p[14] & 0xF1) == 0x11 && (p[16] & 1) &&
                     (p[18] & 1);
  }
  // header_data_length decides where the payload begins, so stuffing in the header is skipped too.
  // The payload stays empty if that start lies beyond the given bytes.
  size_t begin = 9 + v.header_data_length;
  if (begin <= available) v.payload.assign(p + begin, p + available);
  return v;
}

pack_buffer fresh_pack() {
  pack_buffer pack;
  std::memset(pack.bytes, 0xEE, sizeof pack.bytes);
  init_pack_header(pack);
  return pack;
}

pack_buffer filled_pack(stream_packer& packer, int system_header_bytes) {
  pack_buffer pack = fresh_pack();
  // Leaves a gap for a system header before the packer writes.
  pack.cursor += system_header_bytes;
  packer.fill_pack(pack);
  return pack;
}

fed_stream::fed_stream(stream_kind kind, bytes initial)
    : buffer_(new CBuffer(kBufferBytes)), pending_(std::move(initial)), next_trickle_(wait_clock::now() + kTricklePeriod) {
  buffer_->supply_from(this);
  try {
    stream_ = std::make_unique<CStream>(kind, buffer_);
  } catch (...) {
    delete buffer_;  // the channel never came to be and left the buffer to us
    throw;
  }
}

video_packer& fed_stream::video() {
  if (!video_) video_ = std::make_unique<video_packer>(*stream_);
  return *video_;
}

audio_packer& fed_stream::audio() {
  if (!audio_) audio_ = std::make_unique<audio_packer>(*stream_);
  return *audio_;
}

fed_stream::~fed_stream() {
  video_.reset();
  audio_.reset();
  stream_.reset();  // frees the list, then the buffer
}

void fed_stream::feed(const bytes& more) { append(pending_, more); }

void fed_stream::pump(wait_clock::time_point until) {
  if (next_ == pending_.size()) {
    std::this_thread::sleep_until(std::min(until, next_trickle_));
    if (wait_clock::now() < next_trickle_) return;
    next_trickle_ = wait_clock::now() + kTricklePeriod;
    pending_.push_back(kTrickleByte);
  }
  uint8_t* w = nullptr;
  const int32_t room = buffer_->GetFreeSpace(&w);
  if (room == 0) {
    std::this_thread::sleep_until(until);  // full: the reader must release first
    return;
  }
  const size_t n = std::min(pending_.size() - next_, static_cast<size_t>(room));
  std::memcpy(w, pending_.data() + next_, n);
  buffer_->CommitWrite(static_cast<int32_t>(n));
  next_ += n;
}

void fed_stream::wait_for_units(int n) {
  for (;;) {
    stream_->list().scan();
    if (stream_->list().count() >= n) return;
    pump(wait_clock::now() + kTricklePeriod);
  }
}

}  // namespace quorix_test
