/*
 * Reads the PTS out of finished packs and keeps the smallest one written since the file began.
 */
#include "mux/file_origin.h"

#include "index/header_fields.h"
#include "index/stream_ids.h"

namespace {
constexpr int kStartCodePrefixSize = 3;
constexpr int kLengthFieldEnd = 6;  // start code and length: a system header's fixed part
}  // namespace

std::optional<double> pack_pes_pts(const pack_buffer& pack) {
  int at = kPackHeaderSize;
  const uint8_t* bytes = pack.bytes;
  if (at + kLengthFieldEnd > pack.length) return std::nullopt;
  // The length field excludes the six bytes before it: a length of 12 moves the position by 18, so
  // the bounds are tested again below.
  if (bytes[at + kStartCodePrefixSize] == stream_id::system_header) at += kLengthFieldEnd + pes_len(bytes + at);
  if (at + kPesFixedHeaderSize > pack.length) return std::nullopt;
  const uint8_t id = bytes[at + kStartCodePrefixSize];
  // These two stream ids have no PES flags after the length; their data would be misread as a PTS.
  if (id == stream_id::padding_stream || id == stream_id::private_stream_2) return std::nullopt;
  if (!pes_has_pts(bytes + at)) return std::nullopt;
  return pes_pts(bytes + at);
}

void file_origin::written(const pack_buffer& pack) {
  const std::optional<double> pts = pack_pes_pts(pack);
  if (pts && (!origin_ || *pts < *origin_)) origin_ = pts;
}

double file_origin::value() const { return origin_ ? *origin_ : kNoPts; }
