#include "mux/subpicture_packer.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "mux/pack_header.h"
#include "base/status_line.h"

namespace {
// The channel's list keeps the packet in progress as its current unit until the next is taken.
constexpr int32_t kCurrentUnit = 1;
constexpr const char* kPaletteSuffix = "palette.rgb";
}  // namespace

std::string subpicture_palette_path(const std::string& basename) { return basename + kPaletteSuffix; }

bool subpicture_packer::take_listed_packet() {
  if (first_fill_) {
    if (cursor_.listed() == 0) return false;
    placement_.take_placed();
    first_fill_ = false;
    return true;
  }
  if (cursor_.reading_received() || cursor_.listed() <= kCurrentUnit) return false;
  placement_.take_next();
  return true;
}

// The decoder reads whole PES packets: the payload behind a header that carries the placed PTS.
// A packet without one (none received, or held back on the time line) has no time to show at.
void subpicture_packer::decode_packet() {
  const xelem& unit = placement_.unit();
  if (!has_pts(unit) || unit.len <= 0) return;
  std::vector<uint8_t> packet(static_cast<size_t>(kPesHeaderWithPtsSize + unit.len));
  write_pes_header(packet.data(), stream_id::private_stream_1, kPtsOnlyFlags, kPtsFieldSize);
  fill_pes_pts(packet.data(), unit.pts);
  fill_pes_len(packet.data(), static_cast<int>(packet.size()) - kPesLengthFieldEnd);
  const int32_t copied = cursor_.copy(packet.data() + kPesHeaderWithPtsSize, unit.len);
  packet.resize(static_cast<size_t>(kPesHeaderWithPtsSize + copied));
  decoder_.push(packet);
  for (const display_event& event : decoder_.take_events()) {
    add_unit(encoder_.push(event));
    if (encoder_.problem() != reported_) {
      reported_ = encoder_.problem();
      print_line("%s", reported_.c_str());
    }
  }
}

// Units that would show before the recording's start are left out.
// The palette file is rewritten whenever a unit took a new entry (16 times at most), so that a
// recording that is killed leaves the palette of its units.
void subpicture_packer::add_unit(std::optional<subpicture_unit> made) {
  if (made && made->pts >= 0) packing_.add(std::move(*made));
  const int used = encoder_.palette().used();
  if (palette_path_.empty() || used == palette_written_) return;
  palette_written_ = used;
  if (!write_palette_file(encoder_.palette(), palette_path_)) {
    print_line("palette %s: %s", palette_path_.c_str(), std::strerror(errno));
    palette_path_.clear();
  }
}

std::optional<double> subpicture_packer::awaited() const {
  if (holds_) return std::nullopt;
  return encoder_.showing_since();
}

void subpicture_packer::await_unit(pack_buffer& pack) {
  const wait_clock::time_point deadline = wait_clock::now() + kSubpictureHoldLimit;
  while (!holds_ && awaited()) {
    if (wait_clock::now() >= deadline) {
      const double since = *awaited();
      add_unit(encoder_.cut(since + std::chrono::duration<double>(kSubpictureHoldLimit).count() * kTicksPerSecond));
    } else {
      channel_.buffer().wait_for_bytes(deadline);
    }
    fill_pack(pack);
  }
}

void subpicture_packer::fill_pack(pack_buffer& pack) {
  while (!packing_.has_unit() && take_listed_packet()) decode_packet();
  holds_ = packing_.has_unit();
  if (holds_) packing_.fill(pack);
}

void subpicture_packer::fill_tail(pack_buffer& pack, int32_t& tail_left) {
  packing_.fill(pack);
  tail_left = packing_.unit_rest();
}

// The units are whole in memory: the one in progress goes out complete.
void subpicture_packer::end_after_loss(pack_buffer& pending, loss_output& out) {
  if (!holds_ || pending.cursor != kPackSize) return;
  out.write_ahead(pending);
  while (packing_.unit_rest() > 0) {
    pack_buffer rest;
    init_pack_header(rest);
    packing_.fill(rest);
    out.write_ahead(rest);
  }
}
