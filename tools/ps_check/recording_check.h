// Rules linking the packs of a recording, across all its files in the order
// given: where the system header is, SCR order, how each file starts, audio
// PTS order. Also gathers the summary's numbers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio_frames.h"
#include "bytes.h"
#include "navigation_pack.h"
#include "pack_check.h"
#include "problems.h"
#include "stream_stats.h"
#include "subpicture_unit.h"

namespace ps_check {

struct FileStats {
  std::string name;
  std::uint64_t packs = 0;
  std::uint64_t bytes = 0;
  StreamMap streams;
};

struct RecordingStats {
  std::vector<FileStats> files;
  std::uint64_t packs = 0;
  std::uint64_t navigation_packs = 0;
  std::set<StreamKey> stream_keys;  // every stream, AC-3 sub-streams apart
  std::optional<std::uint64_t> first_scr;
  std::optional<std::uint64_t> last_scr;
  StreamMap streams;
};

class RecordingChecker {
 public:
  // continuation: the files continue a recording whose first file (with the system header) is not given.
  // dvd: a DVD-Video recording, whose system headers travel in navigation packs.
  explicit RecordingChecker(ProblemLog& log, bool continuation = false, bool dvd = false)
      : log_(log), continuation_(continuation), dvd_(dvd), navigation_rules_(dvd) {}

  // Call before the file's packs; end_file after them.
  void begin_file(std::string name);
  // `pack` is one whole 2048-byte pack; the result is valid until the next call.
  const PackInfo& add_pack(Bytes pack);
  void end_file(std::uint64_t trailing_bytes);
  void finish(std::optional<std::size_t> expected_streams);

  const RecordingStats& stats() const { return stats_; }

 private:
  std::string place();  // "pack N" of the current pack
  void report(std::string what, std::string seen);
  void check_system_header_place();
  void check_listed(std::uint8_t stream_id);
  void check_scr();
  void check_arrival();
  void check_file_start();
  void check_audio_pts(const PackPes& pes);
  void check_audio_frames(Bytes pack, const PackPes& pes);
  void check_subpictures(Bytes pack, const PackPes& pes);
  void count(const PackPes& pes);
  FileStats& file() { return stats_.files.back(); }

  ProblemLog& log_;
  bool continuation_;
  bool dvd_;
  NavigationRules navigation_rules_;
  RecordingStats stats_;
  PackInfo pack_;
  std::optional<std::uint64_t> previous_scr_;
  std::optional<std::vector<std::uint8_t>> listed_streams_;
  std::set<std::uint8_t> unlisted_reported_;
  std::map<StreamKey, std::uint64_t> previous_audio_pts_;
  // Per audio stream (stream id, and sub-stream number for AC-3): its frames, and the time that
  // its next frame start is due by the latest PTS and the frames since.
  struct AudioTrack {
    FrameFollower frames;
    std::optional<double> next_due;
    bool begun_in_file = false;
  };
  std::map<StreamKey, AudioTrack> audio_tracks_;
  std::map<StreamKey, SubpictureFollower> subpictures_;
};

}  // namespace ps_check
