#pragma once
// Hand-built PES packets and video elementary-stream pieces as byte vectors (ISO/IEC 13818-1
// 2.4.3.6 and 13818-2 start codes). The fields are written here bit by bit from the standard's
// layout, not with the recorder's own writers, so that tests compare against an independent
// encoding. Stream remembers where each added piece begins.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace pes {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// n bytes in 1..250 that vary with the position: never zero, so never part of a start code
// prefix or of trailing zero padding.
inline Bytes filler(size_t n, unsigned seed = 0) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(1 + (i * 7 + seed) % 250);
  return out;
}

inline Bytes zeros(size_t n) { return Bytes(n, 0x00); }
inline Bytes repeat(size_t n, uint8_t value) { return Bytes(n, value); }
inline Bytes start_code(uint8_t id) { return Bytes{0x00, 0x00, 0x01, id}; }

// The five PTS bytes of a PES header with PTS only: '0010' PTS[32..30] '1' PTS[29..15] '1'
// PTS[14..0] '1'.
inline Bytes pts_bytes(uint64_t pts) {
  const unsigned high = static_cast<unsigned>((pts >> 30) & 0x7);
  const unsigned middle = static_cast<unsigned>((pts >> 15) & 0x7FFF);
  const unsigned low = static_cast<unsigned>(pts & 0x7FFF);
  return Bytes{static_cast<uint8_t>(0x20 | (high << 1) | 1), static_cast<uint8_t>(middle >> 7),
               static_cast<uint8_t>(((middle & 0x7F) << 1) | 1), static_cast<uint8_t>(low >> 7),
               static_cast<uint8_t>(((low & 0x7F) << 1) | 1)};
}

struct PacketOptions {
  std::optional<uint64_t> pts;
  int stuffing = 0;               // 0xFF bytes after the PTS, counted in PES_header_data_length
  std::optional<int> length;      // PES_packet_length to write instead of the true one
};

// 00 00 01 id, PES_packet_length, '10' flags, PTS_DTS_flags, PES_header_data_length, optional
// PTS, stuffing, payload. The true length is 3 + header data length + payload size.
inline Bytes packet(uint8_t id, const Bytes& payload, const PacketOptions& options = {}) {
  const int header_data_length = (options.pts ? 5 : 0) + options.stuffing;
  const int length = options.length.value_or(3 + header_data_length + static_cast<int>(payload.size()));
  Bytes out{0x00, 0x00, 0x01, id, static_cast<uint8_t>((length >> 8) & 0xFF), static_cast<uint8_t>(length & 0xFF),
            0x80, static_cast<uint8_t>(options.pts ? 0x80 : 0x00), static_cast<uint8_t>(header_data_length)};
  if (options.pts) {
    Bytes p = pts_bytes(*options.pts);
    out.insert(out.end(), p.begin(), p.end());
  }
  out.insert(out.end(), static_cast<size_t>(options.stuffing), 0xFF);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes with_pts(uint8_t id, uint64_t pts, const Bytes& payload) {
  return packet(id, payload, PacketOptions{pts, 0, std::nullopt});
}

// Video elementary-stream pieces (ISO/IEC 13818-2 start codes), none containing 00 00.
inline Bytes sequence_header() { return cat({start_code(0xB3), Bytes{0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF, 0xE0, 0x18}}); }
inline Bytes group_of_pictures() { return cat({start_code(0xB8), Bytes{0x80, 0x08, 0x40, 0x40}}); }
// A picture start code with a slice behind it.
inline Bytes picture(size_t slice_bytes = 40, unsigned seed = 0) {
  return cat({start_code(0x00), Bytes{0x0F, 0xFF, 0xF8, 0x10}, start_code(0x01), filler(slice_bytes, seed)});
}

// A test stream assembled piece by piece; add() returns the stream position of the piece.
struct Stream {
  Bytes bytes;

  int64_t add(const Bytes& piece) {
    const int64_t at = size();
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return at;
  }
  int64_t size() const { return static_cast<int64_t>(bytes.size()); }
};

// Appends `count` packets of stream `id`, each with a PTS (first_pts, first_pts + step, ...) and
// `payload` filler bytes, back to back; returns the header positions.
inline std::vector<int64_t> add_audio_packets(Stream& s, uint8_t id, int count, size_t payload, uint64_t first_pts,
                                              uint64_t step) {
  std::vector<int64_t> headers;
  for (int k = 0; k < count; ++k) {
    headers.push_back(s.add(with_pts(id, first_pts + static_cast<uint64_t>(k) * step,
                                     filler(payload, static_cast<unsigned>(k)))));
  }
  return headers;
}

}  // namespace pes
