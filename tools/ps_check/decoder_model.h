// The decoder buffer model (ISO/IEC 13818-1 2.5.2, the P-STD) run over a recording: each stream's
// buffer of the size its system header declares, filled at the mux rate from each pack's SCR and
// emptied access unit by access unit at their decoding times.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_frames.h"
#include "bytes.h"
#include "pack_check.h"
#include "problems.h"
#include "stream_buffer.h"
#include "video_pictures.h"

namespace ps_check {

struct StreamModel {
  StreamKey key = 0;
  std::optional<std::uint64_t> buffer_size;  // bytes; none: no system header lists the stream
  BufferCourse course;
  bool timed = true;           // false: not one time stamp to decode it by
  double latest_seconds = 0;   // the latest unit's last byte after its decoding time
};

class DecoderModel {
 public:
  DecoderModel();
  ~DecoderModel();
  DecoderModel(const DecoderModel&) = delete;
  DecoderModel& operator=(const DecoderModel&) = delete;

  void begin_file(std::string name);
  // One whole pack, as the checker read it.
  void add_pack(Bytes pack, const PackInfo& info);
  // The streams in key order; their overflows and late units go to `log`.
  std::vector<StreamModel> finish(ProblemLog& log);

 private:
  struct Stream;
  Stream& stream_for(const PackPes& pes);
  void take_buffer_bounds(Bytes pack, const PackInfo& info);
  std::int64_t unwrap_scr(std::uint64_t scr);
  std::int64_t near_scr(std::uint64_t stamp) const;

  std::vector<std::string> files_;
  std::uint64_t pack_in_file_ = 0;
  std::map<std::uint8_t, std::uint64_t> buffer_bounds_;
  bool have_bounds_ = false;
  std::optional<std::int64_t> bytes_per_second_;  // of the first pack: the model's time unit
  std::int64_t scr_ = 0;                          // unwrapped SCR of the latest pack
  std::optional<std::uint64_t> last_raw_scr_;
  std::int64_t scr_wraps_ = 0;
  std::map<StreamKey, std::unique_ptr<Stream>> streams_;
};

// "model stream e0: 250 units, 0 late, largest occupancy 123456 of 239616 bytes"
std::string model_line(const StreamModel& model);
std::string model_stream_name(StreamKey key);

}  // namespace ps_check
