/*
 * Turns a PackPlan into one 2048-byte pack: pack header, optional system header, one PES packet,
 * then filler or a given payload, with padding where that payload ends early. The tests start from
 * ready-made plans, change single fields, and pass the list to join, which builds the packs in
 * order and concatenates them. The plans hold no bytes, so an edit made before building carries
 * through to the lengths and header sizes. Separate functions make loose PES packets and MPEG-2
 * video headers, which no pack is needed for.
 */
#include "pack_builder.h"

namespace psc_test {

namespace {

// Keeps the low 8 bits only, so callers can shift a wide value down without masking off the bits
// above.
std::uint8_t u8(std::uint64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

void start_code(ByteVec& out, std::uint8_t code) {
  append(out, {0x00, 0x00, 0x01, code});
}

void length16(ByteVec& out, std::size_t value) {
  out.push_back(u8(value >> 8));
  out.push_back(u8(value));
}

// Needs at least one stream, since the audio count is the list size less one; build skips the call
// for an empty list. With three streams the length is 6 + 3 * 3 = 15 and the whole header takes 21
// bytes.
void system_header(ByteVec& out, const std::vector<std::uint8_t>& streams,
                   const std::map<std::uint8_t, ByteVec>& bounds) {
  start_code(out, 0xBB);
  length16(out, 6 + 3 * streams.size());
  // Counts every listed stream but one as audio, so the list should hold exactly one video stream.
  // The count sits above two flag bits, hence the shift: {video, c0, bd} gives 2 << 2 = 0x08.
  const std::uint8_t audio = static_cast<std::uint8_t>(streams.size() - 1);
  append(out, {0x80, 0xC4, 0xE1, static_cast<std::uint8_t>(audio << 2), 0xE1, 0x7F});
  for (std::uint8_t id : streams) {
    if (bounds.count(id) != 0) {
      out.push_back(id);
      // The override must be exactly two bytes, because the length written above allows three
      // bytes per stream.
      append(out, bounds.at(id));
    } else if (id == kVideo)
      append(out, {id, 0xE2, 0x00});
    else
      append(out, {id, 0xC0, 0x40});
  }
}

}  // namespace

void append(ByteVec& to, const ByteVec& more) { to.insert(to.end(), more.begin(), more.end()); }

// Splits the 33-bit base into runs of 3, 15 and 15 bits and the 9-bit extension after them, with a
// 1 marker bit closing each run. Base 1147 with extension 0 gives 44 00 04 23 dc 01.
ByteVec scr_field(std::uint64_t base, std::uint32_t extension) {
  return {u8(0x40 | ((base >> 27) & 0x38) | 0x04 | ((base >> 28) & 0x03)),
          u8(base >> 20),
          u8(((base >> 12) & 0xF8) | 0x04 | ((base >> 13) & 0x03)),
          u8(base >> 5),
          u8(((base << 3) & 0xF8) | 0x04 | ((extension >> 7) & 0x03)),
          u8(((extension << 1) & 0xFE) | 0x01)};
}

// Splits 33 bits into 3, 15 and 15, each followed by a marker bit. The prefix is 2 for a PTS
// alone, 3 for a PTS with a DTS after it, and 1 for that DTS. 18000 with prefix 2 gives 21 00 01
// 8c a1.
ByteVec pts_field(std::uint64_t pts, std::uint8_t prefix) {
  return {u8((prefix << 4) | ((pts >> 29) & 0x0E) | 0x01), u8(pts >> 22),
          u8(((pts >> 14) & 0xFE) | 0x01), u8(pts >> 7), u8(((pts << 1) & 0xFE) | 0x01)};
}

BuiltPack build(const PackPlan& plan) {
  BuiltPack built;
  ByteVec& out = built.bytes;
  start_code(out, 0xBA);
  append(out, scr_field(plan.scr, plan.scr_extension));
  append(out, {0x01, 0x89, 0xC3, 0x00});
  if (!plan.system_header_streams.empty()) system_header(out, plan.system_header_streams, plan.buffer_bounds);

  const std::size_t packet_start = out.size();
  start_code(out, plan.stream_id);
  // The length counts the bytes after its own two, so without a system header it is 2048 - 18 - 2
  // = 2028.
  length16(out, kPack - out.size() - 2);
  out.push_back(plan.aligned ? 0x84 : 0x80);
  // A DTS without a PTS is dropped, as the flags have no valid code for it.
  const bool dts = plan.pts && plan.dts;
  out.push_back(dts ? 0xC0 : plan.pts ? 0x80 : 0x00);
  out.push_back(dts ? 10 : plan.pts ? 5 : 0);
  if (plan.pts) append(out, pts_field(*plan.pts, dts ? 0x3 : 0x2));
  if (dts) append(out, pts_field(*plan.dts, 0x1));
  if (plan.stream_id == kAc3) append(out, plan.substream_header.value_or(ByteVec{0x80, 0x02, 0x00, 0x01}));

  // Taken after the AC-3 sub-stream header, so those four bytes stay out of built.payload.
  const std::size_t payload_start = out.size();
  if (plan.payload) {
    append(out, *plan.payload);
    built.payload = *plan.payload;
    const std::size_t end = out.size();
    // The length written earlier assumed a packet reaching the pack end, so it is replaced now
    // that the real end is known.
    out[packet_start + 4] = u8((end - packet_start - 6) >> 8);
    out[packet_start + 5] = u8(end - packet_start - 6);
    // The padding packet needs six bytes for its own start code and length, so a payload must
    // either fill the room or leave at least six.
    if (end < kPack) {
      start_code(out, 0xBE);
      length16(out, kPack - end - 6);
      out.resize(kPack, 0xFF);
    }
    return built;
  }
  if (plan.sequence_header) append(out, {0x00, 0x00, 0x01, 0xB3});
  // Neighbouring bytes differ by 7 modulo 256, so two zeros never stand together and the filler
  // cannot imitate a start code.
  for (std::size_t i = 0; out.size() < kPack; ++i)
    out.push_back(u8(0x11 + i * 7 + plan.stream_id));
  built.payload.assign(out.begin() + static_cast<std::ptrdiff_t>(payload_start), out.end());
  return built;
}

ByteVec build_pack(const PackPlan& plan) { return build(plan).bytes; }

PackPlan first_video_pack(std::uint64_t scr) {
  PackPlan plan;
  plan.scr = scr;
  plan.system_header_streams = {kVideo, kAudio, kAc3};
  plan.pts = 18000;
  plan.aligned = true;
  plan.sequence_header = true;
  return plan;
}

PackPlan audio_pack(std::uint64_t scr, std::uint8_t id, std::uint64_t pts) {
  PackPlan plan;
  plan.scr = scr;
  plan.stream_id = id;
  plan.pts = pts;
  return plan;
}

PackPlan plain_video_pack(std::uint64_t scr) {
  PackPlan plan;
  plan.scr = scr;
  return plan;
}

// SCRs are 1000, 1147, 1294 and 1441. The three PTS values may all be 18000 because each belongs
// to a different stream.
std::vector<PackPlan> valid_recording_plans() {
  return {first_video_pack(1000), audio_pack(1000 + kScrStep, kAudio, 18000),
          audio_pack(1000 + 2 * kScrStep, kAc3, 18000),
          plain_video_pack(1000 + 3 * kScrStep)};
}

ByteVec join(const std::vector<PackPlan>& plans) {
  ByteVec out;
  for (const PackPlan& plan : plans) append(out, build_pack(plan));
  return out;
}

ByteVec sequence_header_bytes() {
  // 720 x 576, aspect 16:9 (3), frame_rate_code 3 (25 Hz), then bit rate, marker, VBV size, flags.
  return {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x24, 0x9F, 0x23, 0x80};
}

ByteVec gop_header_bytes() { return {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40}; }

// The 10-bit temporal reference spans two bytes: 5 with type 2 gives 01 57. The set bits after the
// type are a vbv_delay of 0xFFFF.
ByteVec picture_header_bytes(unsigned temporal_reference, unsigned type) {
  return {0x00, 0x00, 0x01, 0x00, u8(temporal_reference >> 2),
          u8(((temporal_reference & 0x3) << 6) | ((type & 0x7) << 3) | 0x7), 0xFF, 0xF8};
}

ByteVec filler_bytes(std::size_t count, std::uint8_t seed) {
  ByteVec out;
  // Values stay between 0x21 and 0xE8; with no zero byte, no start code can form.
  for (std::size_t i = 0; i < count; ++i) out.push_back(u8(0x21 + (i * 7 + seed) % 200));
  return out;
}

ByteVec pes_packet(std::uint8_t id, std::optional<std::uint64_t> pts, std::size_t payload) {
  ByteVec out;
  start_code(out, id);
  length16(out, 3 + (pts ? 5 : 0) + payload);
  append(out, {0x80, static_cast<std::uint8_t>(pts ? 0x80 : 0x00),
               static_cast<std::uint8_t>(pts ? 5 : 0)});
  if (pts) append(out, pts_field(*pts));
  // Counts up and wraps past 0xFF, so a zero is always followed by 0x01 and never by another zero.
  for (std::size_t i = 0; i < payload; ++i) out.push_back(u8(0x55 + i));
  return out;
}

}  // namespace psc_test
