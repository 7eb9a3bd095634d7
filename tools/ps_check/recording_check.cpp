/*
 * Checks the rules that span packs, with state kept for the whole recording, so that SCRs, audio
 * time stamps and half-read sub-picture units carry over from one file to the next. The caller
 * runs begin_file, add_pack for each pack and end_file per file, then finish once after the last
 * file. Every step between works on the newest FileStats, so begin_file has to come first.
 * add_pack parses a pack into pack_, which the checks after it read; problems go to log_ and the
 * summary's numbers gather in stats_.
 */
#include "recording_check.h"

#include <algorithm>
#include <utility>

#include "constants.h"
#include "format.h"
#include "stream_ids.h"

namespace ps_check {

namespace {
// a - b on the 33-bit clock, the shorter way round.
std::int64_t clock_distance(std::uint64_t a, std::uint64_t b) {
  // Both stamps wrap at 2^33, so the unsigned difference is reduced to that range and its upper
  // half read as negative. With a = 5 and b = 2^33 - 10 the result is 15, although a is the
  // smaller number; with a = 100 and b = 300 it is -200.
  constexpr std::uint64_t kModulus = std::uint64_t{1} << 33;
  const std::int64_t d = static_cast<std::int64_t>((a - b) % kModulus);
  return d >= static_cast<std::int64_t>(kModulus / 2) ? d - static_cast<std::int64_t>(kModulus) : d;
}

std::string stream_name(const PackPes& pes) {
  return pes.substream ? "sub-stream " + hex_byte(pes.substream->number) : "stream " + hex_byte(pes.stream_id);
}
}  // namespace

void RecordingChecker::begin_file(std::string name) {
  // Only the file-start flag is reset. The frame position and next_due stay, because an audio
  // stream runs on across the file boundary.
  for (auto& [key, track] : audio_tracks_) track.begun_in_file = false;
  FileStats stats;
  stats.name = std::move(name);
  stats_.files.push_back(std::move(stats));
}

// The order matters: check_system_header_place stores the stream list that check_listed uses for
// the same pack, and the pack counters rise only at the end. Until then file().packs is the
// current pack's number, counted from 0, which place() prints and the first-pack tests compare
// with 0.
const PackInfo& RecordingChecker::add_pack(Bytes pack) {
  Findings findings;
  pack_ = check_pack(pack, findings);
  if (!findings.empty()) log_.add_all(file().name, place(), findings);

  check_system_header_place();
  check_scr();
  check_arrival();
  check_file_start();
  log_.add_all(file().name, place(), navigation_rules_.add_pack(pack_, file().packs == 0));
  if (pack_.navigation) ++stats_.navigation_packs;
  if (pack_.pes) {
    check_listed(pack_.pes->stream_id);
    check_audio_pts(*pack_.pes);
    check_audio_frames(pack, *pack_.pes);
    check_subpictures(pack, *pack_.pes);
    count(*pack_.pes);
  }
  ++file().packs;
  ++stats_.packs;
  return pack_;
}

void RecordingChecker::end_file(std::uint64_t trailing_bytes) {
  file().bytes = file().packs * kPackSize + trailing_bytes;
  if (trailing_bytes != 0)
    log_.add({file().name, "", "file size is not a whole number of 2048-byte packs",
              std::to_string(trailing_bytes) + " bytes after the last whole pack"});
  if (file().packs == 0)
    log_.add({file().name, "", "file holds no whole pack",
              std::to_string(file().bytes) + " bytes"});
}

void RecordingChecker::finish(std::optional<std::size_t> expected_streams) {
  // Keys rather than stream ids are counted, so two AC-3 sub-streams sharing private stream 1
  // count as two streams.
  if (expected_streams && stats_.stream_keys.size() != *expected_streams)
    log_.add({"", "", "number of streams differs from --expect-streams",
              std::to_string(stats_.stream_keys.size()) + " seen, " +
                  std::to_string(*expected_streams) + " expected"});
  log_.add_all("", "", navigation_rules_.finish(stats_.stream_keys));
  for (const auto& [key, follower] : subpictures_) {
    // A unit is checked only once it is whole, so one cut off by the end of the recording would
    // otherwise go unnoticed.
    if (follower.pending() != 0)
      log_.add({"", "", "sub-picture unit incomplete at the end of the recording",
                "sub-stream " + hex_byte(static_cast<std::uint8_t>(key & 0xFF)) + ", " + std::to_string(follower.pending()) +
                    " bytes"});
  }
}

std::string RecordingChecker::place() { return "pack " + std::to_string(file().packs); }

void RecordingChecker::report(std::string what, std::string seen) {
  log_.add({file().name, place(), std::move(what), std::move(seen)});
}

void RecordingChecker::check_system_header_place() {
  if (dvd_) return;  // the navigation rules place the system headers
  // stats_.packs counts over all files, so this holds for one pack of the recording at most. In a
  // continuation it holds for none, and any system header is then reported as being in a later
  // pack.
  const bool first = stats_.packs == 0 && !continuation_;
  if (first && pack_.has_pack_header && !pack_.has_system_header)
    report("first pack of the recording has no system header", "");
  if (!first && pack_.has_system_header)
    report("system header in a later pack", "only the first pack carries one");
  // The only place the list is set: with dvd_ or a continuation it stays empty and check_listed
  // reports nothing.
  if (first && pack_.system_header) listed_streams_ = pack_.system_header->stream_ids;
}

void RecordingChecker::check_listed(std::uint8_t stream_id) {
  if (!listed_streams_ || unlisted_reported_.count(stream_id) != 0) return;
  if (std::find(listed_streams_->begin(), listed_streams_->end(), stream_id) !=
      listed_streams_->end())
    return;
  // Remembered so that an unlisted stream is reported at its first packet only, not once per pack.
  unlisted_reported_.insert(stream_id);
  report("stream not listed in the system header", hex_byte(stream_id));
}

void RecordingChecker::check_scr() {
  if (!pack_.scr) return;
  const std::uint64_t scr = pack_.scr->base;
  if (previous_scr_) {
    // An equal SCR is a fault too. The step is computed only when scr is the larger, so the
    // unsigned subtraction below cannot wrap.
    if (scr <= *previous_scr_)
      report("SCR does not rise", std::to_string(*previous_scr_) + " then " +
                                      std::to_string(scr) + " ticks");
    else if (scr - *previous_scr_ < kMinScrStep)
      report("SCR rises by less than 146 ticks",
             std::to_string(scr - *previous_scr_) + " ticks");
  }
  // Stored even after a report, so the next pack is compared with its direct predecessor and one
  // jump back does not make all the following packs fail.
  previous_scr_ = scr;
  if (!stats_.first_scr) stats_.first_scr = scr;
  stats_.last_scr = scr;
}

// A packet's unit is decoded at its DTS (its PTS when it has none); its bytes arrive at the pack's
// SCR, which must not be later (ISO/IEC 13818-1 2.5.2: the unit has to be in the buffer by then).
// Checked with --dvd, where authoring tools refuse such units; received streams with damaged time
// stamps can cause it in any recording.
void RecordingChecker::check_arrival() {
  if (!dvd_ || !pack_.scr || !pack_.pes || !pack_.pes->pts) return;
  const std::uint64_t decoding = pack_.pes->dts.value_or(*pack_.pes->pts);
  // Equal times pass. The wrapped distance keeps a stamp just past the 33-bit wrap from looking
  // earlier than an SCR just before it.
  if (clock_distance(decoding, pack_.scr->base) < 0)
    report("time stamp of " + stream_name(*pack_.pes) + " earlier than its pack's SCR",
           std::string(pack_.pes->dts ? "DTS " : "PTS ") + std::to_string(decoding) + ", SCR " +
               std::to_string(pack_.scr->base) + " ticks");
}

void RecordingChecker::check_file_start() {
  if (dvd_) return;  // a file begins with a navigation pack, checked by the navigation rules
  // Runs for the first pack of each file, not just of the recording. The alignment test is reached
  // only for a video packet, so at most one of the two problems is reported.
  if (file().packs != 0 || !pack_.has_pack_header) return;
  if (!pack_.pes || pack_.pes->stream_id != kVideoStreamId)
    report("file does not begin with a video pack",
           pack_.pes ? "stream " + hex_byte(pack_.pes->stream_id) : "no PES packet");
  else if (!pack_.pes->aligned())
    report("file does not begin with a data_alignment (0x84) video pack",
           "flags " + hex_byte(pack_.pes->flags));
}

void RecordingChecker::check_audio_pts(const PackPes& pes) {
  // Sub-pictures share private stream 1 with AC-3, so is_audio_id accepts them and they have to be
  // excluded separately.
  if (!is_audio_id(pes.stream_id) || pes.subpicture() || !pes.pts) return;
  const auto previous = previous_audio_pts_.find(stream_key(pes));
  if (previous != previous_audio_pts_.end() && *pes.pts <= previous->second) {
    report("PTS of " + stream_name(pes) + " does not rise",
           std::to_string(previous->second) + " then " + std::to_string(*pes.pts) +
               " ticks, " + format_seconds(previous->second) + " then " +
               format_seconds(*pes.pts) + " s");
    ++file().streams[pes.stream_id].non_rising_pts;
    ++stats_.streams[pes.stream_id].non_rising_pts;
  }
  // The latest PTS replaces the stored one even when it fell: 900, 500, 600 gives one report, for
  // 500, and 600 is then compared with 500. The map is not reset between files.
  previous_audio_pts_[stream_key(pes)] = *pes.pts;
}

// A packet's PTS belongs to the first audio frame that begins in it (ISO/IEC 13818-1 2.4.3.7):
// a PTS where no frame begins, or one earlier than the frames before it have played, is a fault;
// a later one is a gap in the received audio. The AC-3 sub-stream header counts and points at
// the frames that begin in the packet, and every file begins each audio stream at a frame.
void RecordingChecker::check_audio_frames(Bytes pack, const PackPes& pes) {
  if (!is_audio_id(pes.stream_id) || pes.subpicture()) return;
  const bool ac3 = pes.stream_id == kPrivateStream1Id;
  const StreamKey key = stream_key(pes);
  auto found = audio_tracks_.find(key);
  // The track is made at the stream's first packet and told whether to look for AC-3 or MPEG audio
  // frames.
  if (found == audio_tracks_.end()) found = audio_tracks_.emplace(key, AudioTrack{FrameFollower(ac3), {}, false}).first;
  AudioTrack& track = found->second;
  const std::string name = stream_name(pes);
  // Read before feed, which can change it. The file-start test below needs to know whether the
  // frame position was already known when this packet came.
  const bool was_synced = track.frames.synced();
  const FrameFollower::Result frames =
      track.frames.feed(pack.subspan(pes.payload_offset, pes.payload_size));
  if (frames.lost) report("audio frame header missing where the previous frame ends", name);
  // Without sync it is not known where frames begin, so the tests below would have nothing to
  // compare with. begun_in_file also stays false, which leaves the file-start test to a later
  // packet.
  if (!track.frames.synced()) return;
  const bool first_in_file = !track.begun_in_file;
  track.begun_in_file = true;
  // A packet in which no frame begins is reported only if the stream was in sync before it.
  if (first_in_file && (frames.starts.empty() || frames.starts.front() != 0) &&
      (was_synced || !frames.starts.empty()))
    report("file's first packet of " + name + " does not begin at a frame",
           frames.starts.empty() ? "no frame begins" : "first frame at byte " + std::to_string(frames.starts.front()));
  if (pes.substream) {
    const std::size_t count = frames.starts.size();
    // The pointer counts from 1, and 0 means that no frame begins: a frame at payload byte 0 gives
    // 1, one at byte 10 gives 11.
    const std::size_t pointer = count == 0 ? 0 : frames.starts.front() + 1;
    if (pes.substream->frames != count || pes.substream->pointer != pointer)
      report("AC-3 sub-stream header disagrees with the frames of " + name,
             std::to_string(pes.substream->frames) + " frames, pointer " + std::to_string(pes.substream->pointer) +
                 "; seen " + std::to_string(count) + ", " + std::to_string(pointer));
  }
  if (pes.pts && frames.starts.empty()) report("audio PTS in a packet where no frame of " + name + " begins", "");
  // Nothing is added up until a first PTS has set next_due. From then on each frame start moves it
  // by that frame's duration: PTS 9000 with two frames of 2160 ticks makes the next frame due at
  // 13320. The sum is a double because a frame need not last whole ticks (1152 samples at 44.1 kHz
  // are about 2351.02).
  double due = track.next_due.value_or(0);
  for (std::size_t i = 0; i < frames.starts.size(); ++i) {
    if (i == 0 && pes.pts) {
      const double pts = static_cast<double>(*pes.pts);
      if (track.next_due && pts + kAudioPtsTolerance < *track.next_due)
        report("audio PTS of " + name + " earlier than its frames allow",
               std::to_string(*pes.pts) + " ticks, due " + std::to_string(static_cast<std::uint64_t>(*track.next_due)));
      // The PTS replaces the computed time whether it was early, late or on time, so a gap or a
      // fault is not carried into the packets that follow.
      due = pts;
      track.next_due = due;
    }
    if (track.next_due) {
      due += frames.ticks[i];
      track.next_due = due;
    }
  }
}

// Each sub-picture unit begins a packet with a PTS (the time it applies from), fills the packets
// its SPU size says, and is well formed.
void RecordingChecker::check_subpictures(Bytes pack, const PackPes& pes) {
  if (!pes.subpicture()) return;
  // The follower is created on a sub-stream's first packet and keeps the unfinished unit between
  // calls, one for each sub-stream, so interleaved sub-streams do not mix.
  const SubpictureFollower::Result unit = subpictures_[stream_key(pes)].feed(pack.subspan(pes.payload_offset, pes.payload_size));
  const std::string name = stream_name(pes);
  for (const Finding& finding : unit.findings) report(finding.what + " in " + name, finding.seen);
  if (unit.unit_starts && !pes.pts) report("sub-picture unit of " + name + " begins in a packet without a PTS", "");
  if (!unit.completed.empty()) {
    for (const Finding& finding : check_subpicture_unit(unit.completed)) report(finding.what + " in " + name, finding.seen);
  }
}

void RecordingChecker::count(const PackPes& pes) {
  // These maps use the stream id alone, so AC-3 sub-streams and sub-pictures are summed under
  // private stream 1; stream_keys keeps them apart.
  file().streams[pes.stream_id].add_packet(pes.payload_size, pes.pts);
  stats_.streams[pes.stream_id].add_packet(pes.payload_size, pes.pts);
  stats_.stream_keys.insert(stream_key(pes));
}

}  // namespace ps_check
