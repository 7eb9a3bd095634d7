/*
 * Follows each stream's bytes into its decoder buffer and reports where the buffer would overflow
 * or a unit would come too late. add_pack gives a pack's payload an arrival time and feeds it to a
 * parser for sub-picture units, pictures or audio frames; finish pairs the units with decoding
 * times and runs follow_buffer. Times are integers in units of a 90 kHz tick divided by the first
 * usable pack's bytes per second, so a byte at that rate takes exactly 90000 units. Packs must
 * come in stream order, after begin_file for their file, and finish comes last.
 */
#include "decoder_model.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "constants.h"
#include "decoding_times.h"
#include "format.h"
#include "stream_ids.h"
#include "subpicture_unit.h"

namespace ps_check {

namespace {

constexpr std::int64_t kClockModulus = std::int64_t{1} << 33;
// The SCR refers to the byte that holds the last bit of its base: byte 8 of the pack.
constexpr std::size_t kScrReferenceByte = 8;
constexpr std::int64_t kTicksPerSecond = 90000;
constexpr std::int64_t kScrExtensionsPerTick = 300;
constexpr std::int64_t kMuxRateUnit = 50;  // bytes per second
constexpr unsigned kMuxRateShift = 2;      // 22 bits, then 2 marker bits
constexpr std::uint8_t kStuffingLengthMask = 0x07;
constexpr std::size_t kSystemHeaderLengthOffset = 4;
// System header entry: stream id, then '11', P-STD_buffer_bound_scale, P-STD_buffer_size_bound.
constexpr std::size_t kBoundsOffset = kSystemHeaderPrefixSize + kSystemHeaderFixedSize;
constexpr std::uint8_t kScaleBit = 0x20;
constexpr std::uint8_t kSizeHighMask = 0x1F;
constexpr std::uint64_t kSmallBoundUnit = 128;
constexpr std::uint64_t kLargeBoundUnit = 1024;
constexpr std::uint8_t kAllAudioStreams = 0xB8;
constexpr std::uint8_t kAllVideoStreams = 0xB9;

// Drops the two marker bits and scales by 50: the bytes 01 89 C3 are 100803, shifted to 25200,
// which makes 1260000 bytes per second. A field that cannot be read gives 0, which add_pack turns
// away before dividing by it.
std::int64_t mux_bytes_per_second(Bytes pack) {
  const auto field = read_be(pack, kMuxRateOffset, 3);
  return field ? static_cast<std::int64_t>(*field >> kMuxRateShift) * kMuxRateUnit : 0;
}

// An audio frame decodes at a stamped time (its packet's PTS, or the nearest such one) plus the
// playing time of the frames in between.
struct AudioFrame {
  std::uint64_t start = 0;
  std::optional<ModelTime> stamped;
  double since = 0;     // model time after `stamped`
  double duration = 0;  // model time

  // Rounds once, on the summed offset, so that fractions of a unit do not add up from frame to
  // frame. `since` is negative for a frame placed back from a later stamp.
  std::optional<ModelTime> decoding() const {
    if (!stamped) return std::nullopt;
    return *stamped + static_cast<ModelTime>(std::llround(since));
  }
};

}  // namespace

// What add_pack gathers for one stream key until finish reads it. Only one of the three parsers is
// fed, chosen by video() and subpicture(); a stream that is neither is followed as audio, AC-3 in
// private stream 1 and MPEG audio otherwise.
struct DecoderModel::Stream {
  explicit Stream(StreamKey k) : key(k), frames(stream_id_of(k) == kPrivateStream1Id) {}
  bool video() const { return stream_id_of(key) == kVideoStreamId; }
  bool subpicture() const { return stream_id_of(key) == kPrivateStream1Id && is_subpicture_substream(static_cast<std::uint8_t>(key & 0xFF)); }

  StreamKey key;
  // Payload bytes taken so far. Arrivals and unit ends are both measured on this count.
  std::uint64_t position = 0;
  std::vector<Arrival> arrivals;
  FrameFollower frames;
  std::vector<AudioFrame> audio_frames;
  PictureFinder pictures;
  SubpictureFollower subpictures;
  std::vector<AccessUnit> subpicture_units;  // each leaves at its PTS
  // Set by a single unit without a PTS; finish then treats the whole stream as untimed.
  bool subpicture_untimed = false;
};

// Defined here, where Stream is complete, because destroying the map's unique_ptrs needs the full
// type.
DecoderModel::DecoderModel() = default;
DecoderModel::~DecoderModel() = default;

void DecoderModel::begin_file(std::string name) {
  files_.push_back(std::move(name));
  pack_in_file_ = 0;
}

std::int64_t DecoderModel::unwrap_scr(std::uint64_t scr) {
  // A fall of more than half the 33-bit range counts as a wrap; a smaller step back does not.
  // After 2^33 - 100, an SCR of 50 becomes 2^33 + 50.
  if (last_raw_scr_ && scr + kClockModulus / 2 < *last_raw_scr_) ++scr_wraps_;
  last_raw_scr_ = scr;
  return static_cast<std::int64_t>(scr) + scr_wraps_ * kClockModulus;
}

// The time stamp's value on the unwrapped clock that lies nearest the latest SCR.
std::int64_t DecoderModel::near_scr(std::uint64_t stamp) const {
  // Starts in the SCR's own wrap, then shifts by one if that is more than half a range away. With
  // scr_ at 2^33 + 50, a stamp of 2^33 - 10 first lands 2^33 - 60 ahead and is brought back to 60
  // ticks before the SCR.
  std::int64_t value = static_cast<std::int64_t>(stamp) + (scr_ / kClockModulus) * kClockModulus;
  if (value - scr_ > kClockModulus / 2) value -= kClockModulus;
  if (scr_ - value > kClockModulus / 2) value += kClockModulus;
  return value;
}

void DecoderModel::take_buffer_bounds(Bytes pack, const PackInfo& info) {
  // The first header whose length can be read settles the bounds for the whole model.
  if (have_bounds_ || !(info.has_system_header || info.navigation)) return;
  const std::size_t offset = info.navigation ? kNavSystemHeaderOffset : kPackHeaderSize + (pack[kStuffingOffset] & kStuffingLengthMask);
  const auto length = read_be(pack, offset + kSystemHeaderLengthOffset, 2);
  if (!length) return;
  const std::size_t end = offset + kSystemHeaderPrefixSize + static_cast<std::size_t>(*length);
  // Held to the pack size as well as the declared length, so a wrong length cannot lead to a read
  // past the pack.
  for (std::size_t at = offset + kBoundsOffset; at + kSystemHeaderEntrySize <= end && at + kSystemHeaderEntrySize <= pack.size();
       at += kSystemHeaderEntrySize) {
    // A 13-bit size in units of 128 or 1024 bytes. The entry B9 E0 E8 has the scale bit set and a
    // size of 232, so 237568 bytes; B8 C0 20 gives 32 * 128 = 4096.
    const std::uint64_t size = (static_cast<std::uint64_t>(pack[at + 1] & kSizeHighMask) << 8) | pack[at + 2];
    buffer_bounds_[pack[at]] = size * ((pack[at + 1] & kScaleBit) ? kLargeBoundUnit : kSmallBoundUnit);
  }
  have_bounds_ = true;
}

DecoderModel::Stream& DecoderModel::stream_for(const PackPes& pes) {
  auto& stream = streams_[stream_key(pes)];
  if (!stream) stream = std::make_unique<Stream>(stream_key(pes));
  return *stream;
}

void DecoderModel::add_pack(Bytes pack, const PackInfo& info) {
  // Counted before the returns below, so the pack numbers in problems match the file even when the
  // model passes over some packs.
  const std::uint64_t pack_number = pack_in_file_++;
  if (!info.scr) return;
  const std::int64_t rate = mux_bytes_per_second(pack);
  if (rate == 0) return;
  // Fixed once: stored times are multiples of this unit, and changing it later would make them
  // incomparable.
  if (!bytes_per_second_) bytes_per_second_ = rate;
  const std::int64_t per_tick = *bytes_per_second_;
  // Must come before the near_scr calls below, which place time stamps around this pack's SCR.
  scr_ = unwrap_scr(info.scr->base);
  take_buffer_bounds(pack, info);
  if (!info.pes || !is_recorded_id(info.pes->stream_id) || info.pes->payload_size == 0) return;
  const PackPes& pes = *info.pes;
  if (pes.stream_id == kPrivateStream1Id && !pes.substream) return;

  Stream& stream = stream_for(pes);
  // Model time per byte at this pack's own rate: 90000 at the first rate, 45000 at twice that
  // rate.
  const std::int64_t step = kTicksPerSecond * per_tick / rate;
  Arrival arrival;
  arrival.position = stream.position;
  arrival.count = pes.payload_size;
  arrival.step = step;
  // Time of the payload's first byte, counted on from the byte the SCR refers to. With a payload
  // at byte 23 and a step of 90000, it comes 15 * 90000 = 1350000 units after the SCR.
  arrival.first = scr_ * per_tick + static_cast<std::int64_t>(info.scr->extension) * per_tick / kScrExtensionsPerTick +
                  (static_cast<std::int64_t>(pes.payload_offset) - static_cast<std::int64_t>(kScrReferenceByte)) * step;
  arrival.place = {files_.empty() ? 0 : files_.size() - 1, pack_number};
  stream.arrivals.push_back(arrival);

  const Bytes payload = pack.subspan(pes.payload_offset, pes.payload_size);
  if (stream.subpicture()) {
    const SubpictureFollower::Result unit = stream.subpictures.feed(payload);
    // A unit is stored as its end position and its decoding time, here the PTS of the packet it
    // starts in.
    if (unit.unit_starts && pes.pts) stream.subpicture_units.push_back({stream.position + unit.unit_size, near_scr(*pes.pts) * per_tick});
    if (unit.unit_starts && !pes.pts) stream.subpicture_untimed = true;
  } else if (stream.video()) {
    PacketStamps stamps;
    if (pes.pts) stamps.pts = near_scr(*pes.pts);
    if (pes.dts) stamps.dts = near_scr(*pes.dts);
    stream.pictures.feed(payload, stamps);
  } else {
    const FrameFollower::Result frames = stream.frames.feed(payload);
    for (std::size_t i = 0; i < frames.starts.size(); ++i) {
      AudioFrame frame;
      frame.start = stream.position + frames.starts[i];
      frame.duration = frames.ticks[i] * static_cast<double>(per_tick);
      // The packet's PTS belongs to the first frame that begins in it. Later frames, and those of
      // packets without a PTS, carry on from the frame before; with no frame before, they stay
      // unstamped until audio_units.
      if (i == 0 && pes.pts) {
        frame.stamped = near_scr(*pes.pts) * per_tick;
      } else if (!stream.audio_frames.empty()) {
        const AudioFrame& before = stream.audio_frames.back();
        frame.stamped = before.stamped;
        frame.since = before.since + before.duration;
      }
      stream.audio_frames.push_back(frame);
    }
  }
  // Moved on last, since the arrival and the unit positions above are relative to the payload's
  // start.
  stream.position += pes.payload_size;
}

namespace {

std::vector<AccessUnit> audio_units(std::vector<AudioFrame>& frames, std::uint64_t stream_end) {
  // Frames before the first PTS: back from it by their durations.
  for (std::size_t i = frames.size(); i-- > 1;) {
    if (frames[i - 1].stamped || !frames[i].stamped) continue;
    frames[i - 1].stamped = frames[i].stamped;
    frames[i - 1].since = frames[i].since - frames[i - 1].duration;
  }
  std::vector<AccessUnit> units;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Happens only when no frame of the stream has a stamp; the empty list marks the stream as
    // untimed.
    if (!frames[i].stamped) return {};
    const std::uint64_t end = i + 1 < frames.size() ? frames[i + 1].start : stream_end;
    units.push_back({end, *frames[i].decoding()});
  }
  return units;
}

std::vector<AccessUnit> video_units(const std::vector<CodedPicture>& pictures, std::uint64_t stream_end, std::int64_t per_tick) {
  const auto times = decoding_times(pictures, per_tick);
  std::vector<AccessUnit> units;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // One picture without a decoding time leaves the whole stream untimed, rather than modelled
    // with a gap.
    if (!times[i]) return {};
    const std::uint64_t end = i + 1 < pictures.size() ? pictures[i + 1].start : stream_end;
    units.push_back({end, *times[i]});
  }
  return units;
}

std::string model_seconds(ModelTime t, std::int64_t per_tick) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(t) / static_cast<double>(per_tick) / kTicksPerSecond);
  return text;
}

}  // namespace

std::string model_stream_name(StreamKey key) {
  const std::uint8_t id = stream_id_of(key);
  return id == kPrivateStream1Id ? "sub-stream " + hex_byte(static_cast<std::uint8_t>(key & 0xFF)) : "stream " + hex_byte(id);
}

std::vector<StreamModel> DecoderModel::finish(ProblemLog& log) {
  std::vector<StreamModel> models;
  const std::int64_t per_tick = bytes_per_second_.value_or(1);
  // The AC-3 sub-streams share private stream 1's one buffer: each is held to an equal part of it,
  // so that together they never overflow it. A sub-picture stream has the sub-picture decoder's
  // buffer of its own.
  std::uint64_t substreams = 0;
  for (const auto& [key, stream] : streams_) substreams += stream_id_of(key) == kPrivateStream1Id && !stream->subpicture() ? 1 : 0;
  for (auto& [key, stream] : streams_) {
    StreamModel model;
    model.key = key;
    const std::uint8_t id = stream_id_of(key);
    // An entry for the stream's own id wins over the one for all video or all MPEG audio streams.
    const std::uint8_t group = id == kVideoStreamId ? kAllVideoStreams : is_mpeg_audio_id(id) ? kAllAudioStreams : id;
    if (buffer_bounds_.count(id)) model.buffer_size = buffer_bounds_[id];
    else if (buffer_bounds_.count(group)) model.buffer_size = buffer_bounds_[group];
    // Two AC-3 sub-streams in a declared 59392 bytes get 29696 each. The lower limit of 1 avoids
    // dividing by zero when private stream 1 holds only sub-pictures.
    if (id == kPrivateStream1Id && model.buffer_size) *model.buffer_size /= std::max<std::uint64_t>(substreams, 1);
    if (stream->subpicture()) model.buffer_size = kSubpictureBufferSize;
    std::vector<AccessUnit> units;
    if (stream->subpicture()) {
      if (!stream->subpicture_untimed) units = stream->subpicture_units;
    } else {
      units = stream->video() ? video_units(stream->pictures.pictures(), stream->position, per_tick)
                              : audio_units(stream->audio_frames, stream->position);
    }
    model.timed = !units.empty();
    // An untimed stream keeps an empty course, so it adds neither an overflow nor late units to
    // the log.
    if (model.timed) model.course = follow_buffer(stream->arrivals, units);
    const std::string name = model_stream_name(key);
    const auto place = [&](const PackPlace& p) { return std::make_pair(files_.empty() ? std::string() : files_[p.file], "pack " + std::to_string(p.pack)); };
    if (model.buffer_size && model.course.largest > *model.buffer_size) {
      const auto [file, where] = place(model.course.largest_place);
      log.add({file, where, "buffer of " + name + " overflows",
               std::to_string(model.course.largest) + " of " + std::to_string(*model.buffer_size) + " bytes"});
    }
    // Every late unit is logged, while the model keeps only the greatest delay, in seconds, for
    // model_line.
    for (const LateUnit& late : model.course.late) {
      const auto [file, where] = place(late.place);
      model.latest_seconds = std::max(model.latest_seconds, static_cast<double>(late.last_byte - late.decoding) /
                                                                static_cast<double>(per_tick) / kTicksPerSecond);
      log.add({file, where, "access unit of " + name + " not complete at its decoding time",
               "decoding " + model_seconds(late.decoding, per_tick) + " s, last byte " +
                   model_seconds(late.last_byte, per_tick) + " s"});
    }
    models.push_back(std::move(model));
  }
  return models;
}

std::string model_line(const StreamModel& model) {
  std::string line = "model " + model_stream_name(model.key) + ": ";
  if (!model.timed) return line + "no time stamp to decode by";
  char late[64] = "";
  if (!model.course.late.empty()) std::snprintf(late, sizeof late, " (up to %.3f s)", model.latest_seconds);
  line += count_of(model.course.units, "unit") + ", " + std::to_string(model.course.late.size()) + " late" + late +
          ", largest occupancy " + std::to_string(model.course.largest) + " of ";
  line += model.buffer_size ? std::to_string(*model.buffer_size) + " bytes" : "an undeclared buffer";
  return line;
}

}  // namespace ps_check
