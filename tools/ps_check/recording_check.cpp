#include "recording_check.h"

#include <algorithm>
#include <utility>

#include "constants.h"
#include "format.h"
#include "stream_ids.h"

namespace ps_check {

void RecordingChecker::begin_file(std::string name) {
  FileStats stats;
  stats.name = std::move(name);
  stats_.files.push_back(std::move(stats));
}

const PackInfo& RecordingChecker::add_pack(Bytes pack) {
  Findings findings;
  pack_ = check_pack(pack, findings);
  if (!findings.empty()) log_.add_all(file().name, place(), findings);

  check_system_header_place();
  check_scr();
  check_file_start();
  log_.add_all(file().name, place(), navigation_rules_.add_pack(pack_, file().packs == 0));
  if (pack_.navigation) ++stats_.navigation_packs;
  if (pack_.pes) {
    check_listed(pack_.pes->stream_id);
    check_audio_pts(*pack_.pes);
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
  if (expected_streams && stats_.streams.size() != *expected_streams)
    log_.add({"", "", "number of streams differs from --expect-streams",
              std::to_string(stats_.streams.size()) + " seen, " +
                  std::to_string(*expected_streams) + " expected"});
  log_.add_all("", "", navigation_rules_.finish(stats_.streams));
}

std::string RecordingChecker::place() { return "pack " + std::to_string(file().packs); }

void RecordingChecker::report(std::string what, std::string seen) {
  log_.add({file().name, place(), std::move(what), std::move(seen)});
}

void RecordingChecker::check_system_header_place() {
  if (dvd_) return;  // the navigation rules place the system headers
  const bool first = stats_.packs == 0 && !continuation_;
  if (first && pack_.has_pack_header && !pack_.has_system_header)
    report("first pack of the recording has no system header", "");
  if (!first && pack_.has_system_header)
    report("system header in a later pack", "only the first pack carries one");
  if (first && pack_.system_header) listed_streams_ = pack_.system_header->stream_ids;
}

void RecordingChecker::check_listed(std::uint8_t stream_id) {
  if (!listed_streams_ || unlisted_reported_.count(stream_id) != 0) return;
  if (std::find(listed_streams_->begin(), listed_streams_->end(), stream_id) !=
      listed_streams_->end())
    return;
  unlisted_reported_.insert(stream_id);
  report("stream not listed in the system header", hex_byte(stream_id));
}

void RecordingChecker::check_scr() {
  if (!pack_.scr) return;
  const std::uint64_t scr = pack_.scr->base;
  if (previous_scr_) {
    if (scr <= *previous_scr_)
      report("SCR does not rise", std::to_string(*previous_scr_) + " then " +
                                      std::to_string(scr) + " ticks");
    else if (scr - *previous_scr_ < kMinScrStep)
      report("SCR rises by less than 146 ticks",
             std::to_string(scr - *previous_scr_) + " ticks");
  }
  previous_scr_ = scr;
  if (!stats_.first_scr) stats_.first_scr = scr;
  stats_.last_scr = scr;
}

void RecordingChecker::check_file_start() {
  if (dvd_) return;  // a file begins with a navigation pack, checked by the navigation rules
  if (file().packs != 0 || !pack_.has_pack_header) return;
  if (!pack_.pes || pack_.pes->stream_id != kVideoStreamId)
    report("file does not begin with a video pack",
           pack_.pes ? "stream " + hex_byte(pack_.pes->stream_id) : "no PES packet");
  else if (!pack_.pes->aligned())
    report("file does not begin with a data_alignment (0x84) video pack",
           "flags " + hex_byte(pack_.pes->flags));
}

void RecordingChecker::check_audio_pts(const PackPes& pes) {
  if (!is_audio_id(pes.stream_id) || !pes.pts) return;
  const auto previous = previous_audio_pts_.find(pes.stream_id);
  if (previous != previous_audio_pts_.end() && *pes.pts <= previous->second) {
    report("PTS of stream " + hex_byte(pes.stream_id) + " does not rise",
           std::to_string(previous->second) + " then " + std::to_string(*pes.pts) +
               " ticks, " + format_seconds(previous->second) + " then " +
               format_seconds(*pes.pts) + " s");
    ++file().streams[pes.stream_id].non_rising_pts;
    ++stats_.streams[pes.stream_id].non_rising_pts;
  }
  previous_audio_pts_[pes.stream_id] = *pes.pts;
}

void RecordingChecker::count(const PackPes& pes) {
  file().streams[pes.stream_id].add_packet(pes.payload_size, pes.pts);
  stats_.streams[pes.stream_id].add_packet(pes.payload_size, pes.pts);
}

}  // namespace ps_check
