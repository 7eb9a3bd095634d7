// The whole path from received streams to program stream packs: one video and up to two audio
// channels over fed buffers, indexed by their scanners, their packs filled and chosen by SCR as
// the multiplexer does. The control byte's low three bits stop the run at that many sequence
// headers (0: never) with the audio frames completed as at an orderly end; bit 3 changes files at
// every other sequence header, where the audio frames are completed and the packs filled again.
#include <cstring>
#include <memory>
#include <vector>

#include "base/fatal_error.h"
#include "fuzz_input.h"
#include "index/header_fields.h"
#include "index/pes_header.h"
#include "index/stream_ids.h"
#include "input/cstream.h"
#include "mux/audio_packer.h"
#include "mux/pack_header.h"
#include "mux/system_header.h"
#include "mux/timing.h"
#include "mux/video_packer.h"
#include "pack_check.h"

namespace {
constexpr uint8_t kStopMask = 0x07;
constexpr uint8_t kFileChangeBit = 0x08;

using channel_list = std::vector<std::unique_ptr<CStream>>;

struct mux_state {
  channel_list& channels;
  std::unique_ptr<video_packer> video;
  std::vector<std::unique_ptr<audio_packer>> audio;  // stream i at i - 1
  std::vector<pack_buffer> packs;
  double last_scr = 0;
  int64_t packs_written = 0;
  int64_t pack_limit = 0;  // far more than the input can fill: more means filling runs away
};

// The stream id in the packs: the video is always the first video stream, whatever it was received as.
uint8_t pack_sid(const mux_state& m, size_t i) {
  return i == 0 ? stream_id::video_first : static_cast<uint8_t>(m.channels[i]->get_sid());
}

void fill(mux_state& m, size_t i) {
  pack_buffer& pack = m.packs[i];
  const int from = pack.cursor;
  if (i == 0) {
    m.video->fill_pack(pack);
  } else {
    m.audio[i - 1]->fill_pack(pack);
  }
  fuzz::check_pack(pack, from, pack_sid(m, i));
}

// What the multiplexer's output does with a pack: the SCR never below its due time and rising by at
// least a pack time, then the pack is free again.
void write(mux_state& m, pack_buffer& pack) {
  if (pack.scr > m.last_scr) m.last_scr = pack.scr;
  fill_pack_scr(pack.bytes, m.last_scr);
  m.last_scr += kPackTime;
  pack.cursor = kPackHeaderSize;
  ++m.packs_written;
  fuzz::require(m.packs_written <= m.pack_limit, "packs without end", m.packs_written);
}

// The multiplexer's choice: the smallest SCR, the lower index on equal values.
size_t smallest_scr(const std::vector<pack_buffer>& packs) {
  size_t chosen = 0;
  for (size_t i = 1; i < packs.size(); ++i) chosen = packs[i].scr < packs[chosen].scr ? i : chosen;
  return chosen;
}

constexpr int kMaxTailPacks = 3;

// At the end of a file: every audio stream's pending pack, then the rest of the frame it ends in;
// before a next file the packs are filled again.
void complete_audio_frames(mux_state& m, bool refill) {
  for (size_t i = 1; i < m.channels.size(); ++i) {
    write(m, m.packs[i]);
    int32_t tail = m.audio[i - 1]->bytes_to_frame_end();
    for (int packs = 1; tail > 0; ++packs) {
      m.audio[i - 1]->fill_audio_tail(m.packs[i], tail);
      fuzz::check_pack(m.packs[i], kPackHeaderSize, pack_sid(m, i));
      // The rest of a header, then at most the largest frame (AC-3, 3840 bytes) in packs of at
      // least 2000 payload bytes.
      fuzz::require(packs <= kMaxTailPacks, "audio tail does not end", tail);
      write(m, m.packs[i]);
    }
    if (refill) fill(m, i);
  }
}

void run(const fuzz::split_input& in, channel_list& channels) {
  mux_state m{channels, nullptr, {}, std::vector<pack_buffer>(in.streams.size()), 0, 0, 0};
  for (const fuzz::input& s : in.streams) m.pack_limit += static_cast<int64_t>(s.size()) + 16;
  for (pack_buffer& pack : m.packs) init_pack_header(pack);

  channels.push_back(fuzz::fed_channel(kind_video, in.streams[0]));
  const double time_base = channels[0]->first_pts() - kStartLead - 1;
  m.video = std::make_unique<video_packer>(*channels[0]);
  m.video->set_time_base(time_base);
  system_header header;
  begin_system_header(header, static_cast<int>(in.streams.size()));
  uint8_t next_audio_id = stream_id::mpeg_audio_first;
  uint8_t next_ac3_substream = kFirstAc3Substream;
  for (size_t i = 1; i < in.streams.size(); ++i) {
    channels.push_back(fuzz::fed_channel(kind_audio, in.streams[i]));
    CStream& channel = *channels.back();
    m.audio.push_back(std::make_unique<audio_packer>(channel));
    audio_packer& audio = *m.audio.back();
    if (channel.get_sid() != stream_id::private_stream_1) {
      channel.set_sid(next_audio_id++);
    } else {
      audio.set_substream(next_ac3_substream++);
    }
    audio.set_time_base(time_base);
    fill(m, i);
    add_audio_entry(header, static_cast<uint8_t>(channel.get_sid()));
  }
  pack_buffer& video_pack = m.packs[0];
  std::memcpy(video_pack.bytes + video_pack.cursor, header.bytes, static_cast<size_t>(header.length));
  video_pack.cursor += header.length;
  fill(m, 0);

  const int stop_at = in.control & kStopMask;
  const bool file_changes = in.control & kFileChangeBit;
  int sequence_headers = 0;
  for (;;) {
    const size_t selected = smallest_scr(m.packs);
    pack_buffer& pack = m.packs[selected];
    if (selected == 0 && pack.unit_kind == unit_sequence_header) {
      ++sequence_headers;
      if (sequence_headers == stop_at) {
        complete_audio_frames(m, false);
        return;
      }
      if (file_changes && sequence_headers % 2 == 0) complete_audio_frames(m, true);
    }
    write(m, pack);
    fill(m, selected);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  const fuzz::split_input in = fuzz::split({data, size});
  channel_list channels;
  try {
    run(in, channels);
  } catch (const fatal_condition&) {
    // a fatal condition ends the input; the channels go below
  }
  return 0;
}
