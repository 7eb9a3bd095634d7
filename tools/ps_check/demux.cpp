#include "demux.h"

namespace ps_check {

void Demuxer::operator()(Bytes pack, const PackInfo& info) {
  if (!info.pes || info.pes->stream_id != stream_id_) return;
  const PackPes& pes = *info.pes;
  ++packs_;
  // check_pack keeps the payload inside the pack; guard anyway.
  if (!has_range(pack, pes.payload_offset, pes.payload_size)) return;
  out_.write(reinterpret_cast<const char*>(pack.data() + pes.payload_offset),
             static_cast<std::streamsize>(pes.payload_size));
  bytes_ += pes.payload_size;
}

}  // namespace ps_check
