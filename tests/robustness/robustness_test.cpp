// Robustness of the input and output side against malformed PES data.
//
// The seeds are the sample's real PES bytes (video, MPEG audio and AC-3, reassembled from the
// transport stream by the tests' own reading in tests/support). Each case of the table mutates a
// prefix of them with a fixed-seed std::mt19937 and runs in a forked child: the child feeds the
// bytes into a CBuffer, opens a channel over it and consumes what the channel indexes, checking
// every pack, PES packet and record it sees. The parent then requires one of two ends:
//   status 0: the data was used up and the child stopped the channel itself;
//   status 1: fatal_error, with its message as the last line of standard error.
// A signal (a crash, or a sanitizer report: the hooks below make those abort), any other status,
// a sanitizer report on standard error, a record outside the fed data or a child that is still
// running after 20 s fails the case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "index/xlist.h"
#include "input/cbuffer.h"
#include "input/cstream.h"
#include "base/stream_loss.h"
#include "input/stream_stopped.h"
#include "mux/audio_packer.h"
#include "mux/pack_buffer.h"
#include "mux/pack_header.h"
#include "mux/video_packer.h"
#include "streams/pes_writer.h"
#include "streams/raw_audio_writer.h"
#include "support/file_contents.h"
#include "support/ts_reassembly.h"

// A sanitizer report must end the child abnormally, so that it cannot pass for fatal_error's
// status 1 (the sanitizers' own default exit status).
extern "C" const char* __asan_default_options() { return "abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:halt_on_error=1:print_stacktrace=1"; }

namespace {

using bytes = std::vector<uint8_t>;
using clock_type = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// The seeds: PES bytes of three PIDs of the sample.

constexpr int kVideoPid = 0x1ff;
constexpr int kMpegAudioPid = 0x200;
constexpr int kAc3Pid = 0x201;

struct seeds {
  bytes video, mpeg_audio, ac3;
};

// Payloads of the PID's packets, from its first payload_unit_start on (the tests' own reassembly).
bytes payload_of(qtest::TsReassembly& reading, int pid) { return std::move(reading.pids[pid].bytes); }

const seeds& sample() {
  static const seeds loaded = [] {
    qtest::TsReassembly reading = qtest::reassemble_ts(qtest::read_binary_file(QUORIX_SAMPLE_TS));
    return seeds{payload_of(reading, kVideoPid), payload_of(reading, kMpegAudioPid), payload_of(reading, kAc3Pid)};
  }();
  return loaded;
}

// ---------------------------------------------------------------------------------------------
// The cases.

enum class source { video, mpeg_audio, ac3 };
// packs: fill_pack per pack; records: getelem/release for every record (the list alone);
// pes: write_pes; raw: write_raw_audio (write_pes when detection finds video).
enum class consume { packs, records, pes, raw };
enum class op {
  none,
  flip,                // xor random bytes with a random non-zero value
  pes_length,          // PES_packet_length of random PES headers
  header_data_length,  // PES_header_data_length of random PES headers
  pts,                 // PTS bytes (and now and then the PTS flags) of random PES headers
  insert,              // insert runs of random bytes
  erase,               // delete runs
  start_codes,         // splice in 00 00 01 xx, xx random or a code the recorder looks for
  truncate,            // cut the data: count 0 anywhere, 1 inside a PES header
  garbage,             // overwrite runs with random bytes
  zeros,               // overwrite runs with zero bytes (the padding the video side removes)
  noise,               // replace everything with random bytes
};

struct step {
  op what = op::none;
  int count = 0;
};

struct robustness_case {
  const char* name;
  source from;
  stream_kind kind;  // of the channel
  consume how;
  size_t prefix;  // bytes of the seed taken
  uint32_t seed;
  std::array<step, 3> steps;
};

constexpr size_t kVideoPrefix = 400 * 1024;
// More than an audio ring holds, so the writer has to wait for the output side (the MPEG audio
// seed is shorter than this: its cases take all of it).
constexpr size_t kAudioPrefix = 240 * 1024;

// clang-format off
const robustness_case kVideoCases[] = {
  {"video_control_packs",        source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1,    {}},
  {"video_control_records",      source::video, stream_kind::video, consume::records, kVideoPrefix, 2,    {}},
  {"video_flip_200",             source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1001, {{{op::flip, 200}}}},
  {"video_flip_2000",            source::video, stream_kind::video, consume::records, kVideoPrefix, 1002, {{{op::flip, 2000}}}},
  {"video_pes_length",           source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1003, {{{op::pes_length, 20}}}},
  {"video_header_data_length",   source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1004, {{{op::header_data_length, 20}}}},
  {"video_header_data_length_r", source::video, stream_kind::video, consume::records, kVideoPrefix, 1005, {{{op::header_data_length, 40}}}},
  {"video_pts",                  source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1006, {{{op::pts, 30}}}},
  {"video_insert",               source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1007, {{{op::insert, 30}}}},
  {"video_erase",                source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1008, {{{op::erase, 30}}}},
  {"video_start_codes",          source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1009, {{{op::start_codes, 300}}}},
  {"video_start_codes_r",        source::video, stream_kind::video, consume::records, kVideoPrefix, 1010, {{{op::start_codes, 3000}}}},
  {"video_truncate",             source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1011, {{{op::truncate, 0}}}},
  {"video_truncate_in_header",   source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1012, {{{op::truncate, 1}}}},
  {"video_garbage",              source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1013, {{{op::garbage, 10}}}},
  {"video_zeros",                source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1014, {{{op::zeros, 20}}}},
  {"video_noise",                source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1015, {{{op::noise, 1}}}},
  {"video_tiny",                 source::video, stream_kind::video, consume::packs,   64,           1016, {}},
  {"video_mixed_1",              source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1017, {{{op::pes_length, 10}, {op::start_codes, 200}, {op::flip, 300}}}},
  {"video_flip_20000",           source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1019, {{{op::flip, 20000}}}},
  {"video_start_codes_20000",    source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1020, {{{op::start_codes, 20000}}}},
  {"video_pts_every_header",     source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1021, {{{op::pts, 2000}}}},
  {"video_zeros_records",        source::video, stream_kind::video, consume::records, kVideoPrefix, 1022, {{{op::zeros, 60}}}},
  {"video_mixed_2",              source::video, stream_kind::video, consume::packs,   kVideoPrefix, 1018, {{{op::erase, 10}, {op::pts, 10}, {op::header_data_length, 10}}}},
};

const robustness_case kMpegAudioCases[] = {
  {"mpa_control_packs",          source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 3,    {}},
  {"mpa_control_records",        source::mpeg_audio, stream_kind::audio, consume::records, kAudioPrefix, 4,    {}},
  {"mpa_flip_100",               source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2001, {{{op::flip, 100}}}},
  {"mpa_flip_1000",              source::mpeg_audio, stream_kind::audio, consume::records, kAudioPrefix, 2002, {{{op::flip, 1000}}}},
  {"mpa_pes_length",             source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2003, {{{op::pes_length, 30}}}},
  {"mpa_pes_length_r",           source::mpeg_audio, stream_kind::audio, consume::records, kAudioPrefix, 2004, {{{op::pes_length, 60}}}},
  {"mpa_header_data_length",     source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2005, {{{op::header_data_length, 30}}}},
  {"mpa_pts",                    source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2006, {{{op::pts, 40}}}},
  {"mpa_insert",                 source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2007, {{{op::insert, 20}}}},
  {"mpa_erase",                  source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2008, {{{op::erase, 20}}}},
  {"mpa_start_codes",            source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2009, {{{op::start_codes, 300}}}},
  {"mpa_truncate_in_header",     source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2010, {{{op::truncate, 1}}}},
  {"mpa_garbage",                source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2011, {{{op::garbage, 8}}}},
  {"mpa_flip_10000",             source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2013, {{{op::flip, 10000}}}},
  {"mpa_pes_length_every",       source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2014, {{{op::pes_length, 600}}}},
  {"mpa_header_data_length_r",   source::mpeg_audio, stream_kind::audio, consume::records, kAudioPrefix, 2015, {{{op::header_data_length, 600}}}},
  {"mpa_pts_every_header",       source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2016, {{{op::pts, 600}}}},
  {"mpa_start_codes_5000",       source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2017, {{{op::start_codes, 5000}}}},
  {"mpa_zeros",                  source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2018, {{{op::zeros, 6}}}},
  {"mpa_mixed",                  source::mpeg_audio, stream_kind::audio, consume::packs,   kAudioPrefix, 2012, {{{op::pes_length, 10}, {op::header_data_length, 10}, {op::start_codes, 100}}}},
};

const robustness_case kAc3Cases[] = {
  {"ac3_control_packs",          source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 5,    {}},
  {"ac3_flip_100",               source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3001, {{{op::flip, 100}}}},
  {"ac3_pes_length",             source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3002, {{{op::pes_length, 30}}}},
  {"ac3_header_data_length",     source::ac3, stream_kind::audio, consume::records, kAudioPrefix, 3003, {{{op::header_data_length, 30}}}},
  {"ac3_pts",                    source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3004, {{{op::pts, 40}}}},
  {"ac3_insert_erase",           source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3005, {{{op::insert, 15}, {op::erase, 15}}}},
  {"ac3_start_codes",            source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3006, {{{op::start_codes, 300}}}},
  {"ac3_truncate",               source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3007, {{{op::truncate, 0}}}},
  {"ac3_pes_length_every_r",     source::ac3, stream_kind::audio, consume::records, kAudioPrefix, 3009, {{{op::pes_length, 600}}}},
  {"ac3_header_data_len_every",  source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3010, {{{op::header_data_length, 600}}}},
  {"ac3_flip_5000",              source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3011, {{{op::flip, 5000}}}},
  {"ac3_noise",                  source::ac3, stream_kind::audio, consume::packs,   kAudioPrefix, 3008, {{{op::noise, 1}}}},
};

const robustness_case kDetectionCases[] = {
  {"detect_video_control",       source::video,      stream_kind::detect, consume::pes, kVideoPrefix, 6,    {}},
  {"detect_mpa_control_raw",     source::mpeg_audio, stream_kind::detect, consume::raw, kAudioPrefix, 7,    {}},
  {"detect_video_pes_length",    source::video,      stream_kind::detect, consume::pes, kVideoPrefix, 4001, {{{op::pes_length, 30}}}},
  {"detect_video_start_codes",   source::video,      stream_kind::detect, consume::pes, kVideoPrefix, 4002, {{{op::start_codes, 500}}}},
  {"detect_video_flip",          source::video,      stream_kind::detect, consume::pes, kVideoPrefix, 4003, {{{op::flip, 500}}}},
  {"detect_mpa_pes_length",      source::mpeg_audio, stream_kind::detect, consume::pes, kAudioPrefix, 4004, {{{op::pes_length, 30}}}},
  {"detect_mpa_header_data_len", source::mpeg_audio, stream_kind::detect, consume::raw, kAudioPrefix, 4005, {{{op::header_data_length, 30}}}},
  {"detect_mpa_start_codes",     source::mpeg_audio, stream_kind::detect, consume::pes, kAudioPrefix, 4006, {{{op::start_codes, 300}}}},
  {"detect_ac3_pts_raw",         source::ac3,        stream_kind::detect, consume::raw, kAudioPrefix, 4007, {{{op::pts, 30}}}},
  {"detect_ac3_insert",          source::ac3,        stream_kind::detect, consume::pes, kAudioPrefix, 4008, {{{op::insert, 20}}}},
  {"detect_ac3_truncate_header", source::ac3,        stream_kind::detect, consume::raw, kAudioPrefix, 4009, {{{op::truncate, 1}}}},
  {"detect_noise",               source::video,      stream_kind::detect, consume::pes, kVideoPrefix, 4010, {{{op::noise, 1}}}},
  {"detect_tiny",                source::ac3,        stream_kind::detect, consume::pes, 10,           4012, {}},
  {"detect_video_header_data",   source::video,      stream_kind::detect, consume::pes, kVideoPrefix, 4013, {{{op::header_data_length, 200}}}},
  {"detect_mpa_flip_raw",        source::mpeg_audio, stream_kind::detect, consume::raw, kAudioPrefix, 4014, {{{op::flip, 3000}}}},
  {"detect_garbage_front",       source::mpeg_audio, stream_kind::detect, consume::pes, kAudioPrefix, 4011, {{{op::garbage, 3}, {op::zeros, 3}}}},
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Mutations.

bool is_pes_id(uint8_t id) { return id == 0xBD || (id >= 0xC0 && id <= 0xEF); }

std::vector<size_t> pes_headers(const bytes& d) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 16 <= d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && is_pes_id(d[i + 3])) at.push_back(i);
  }
  return at;
}

class mutator {
 public:
  explicit mutator(uint32_t seed) : rng(seed) {}

  void apply(bytes& d, const step& s) {
    switch (s.what) {
      case op::none:
        break;
      case op::flip:
        for (int i = 0; i < s.count && !d.empty(); ++i) d[index(d)] ^= static_cast<uint8_t>(between(1, 255));
        break;
      case op::pes_length:
        for_headers(d, s.count, [&](size_t h) {
          static constexpr int kPicks[] = {0, 1, 2, 3, 8, 0xFFFF, 0xFFFE, 9000, 9001};
          int value = chance(2) ? kPicks[between(0, std::size(kPicks) - 1)] : between(0, 0xFFFF);
          if (chance(4)) value = ((d[h + 4] << 8) | d[h + 5]) + between(-20, 20);
          value &= 0xFFFF;
          d[h + 4] = static_cast<uint8_t>(value >> 8);
          d[h + 5] = static_cast<uint8_t>(value);
        });
        break;
      case op::header_data_length:
        for_headers(d, s.count, [&](size_t h) {
          static constexpr int kPicks[] = {0, 1, 4, 6, 0x7F, 0xFE, 0xFF};
          d[h + 8] = static_cast<uint8_t>(chance(2) ? kPicks[between(0, std::size(kPicks) - 1)] : between(0, 255));
        });
        break;
      case op::pts:
        for_headers(d, s.count, [&](size_t h) {
          if (chance(4)) d[h + 7] ^= 0xC0;  // PTS_DTS_flags
          const int style = between(0, 3);
          for (size_t k = 9; k < 14; ++k) {
            uint8_t b = style == 0 ? 0xFF : style == 1 ? 0x00 : static_cast<uint8_t>(between(0, 255));
            d[h + k] = b;
          }
          if (style == 3) {  // marker bits right, value random: wraps and jumps
            d[h + 9] |= 0x21;
            d[h + 11] |= 0x01;
            d[h + 13] |= 0x01;
          }
        });
        break;
      case op::insert:
        for (int i = 0; i < s.count; ++i) {
          bytes run = random_run(between(1, 3000));
          size_t at = d.empty() ? 0 : index(d);
          d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
        }
        break;
      case op::erase:
        for (int i = 0; i < s.count && !d.empty(); ++i) {
          size_t at = index(d);
          size_t n = std::min<size_t>(static_cast<size_t>(between(1, 3000)), d.size() - at);
          d.erase(d.begin() + static_cast<std::ptrdiff_t>(at), d.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        break;
      case op::start_codes:
        for (int i = 0; i < s.count && d.size() > 4; ++i) {
          static constexpr uint8_t kCodes[] = {0xB3, 0xB8, 0x00, 0xB5, 0xBA, 0xBD, 0xC0, 0xC1, 0xE0, 0xE1, 0xEF};
          uint8_t code = chance(2) ? kCodes[between(0, std::size(kCodes) - 1)] : static_cast<uint8_t>(between(0, 255));
          const uint8_t sc[] = {0x00, 0x00, 0x01, code};
          size_t at = static_cast<size_t>(between(0, static_cast<int>(d.size() - 4)));
          if (chance(2)) {
            std::copy(std::begin(sc), std::end(sc), d.begin() + static_cast<std::ptrdiff_t>(at));
          } else {
            d.insert(d.begin() + static_cast<std::ptrdiff_t>(at), std::begin(sc), std::end(sc));
          }
        }
        break;
      case op::truncate:
        if (d.empty()) break;
        if (s.count == 1) {
          std::vector<size_t> headers = pes_headers(d);
          if (headers.size() > 4) {
            size_t h = headers[static_cast<size_t>(between(static_cast<int>(headers.size() / 4),
                                                           static_cast<int>(headers.size() - 1)))];
            d.resize(h + static_cast<size_t>(between(1, 13)));
            break;
          }
        }
        d.resize(static_cast<size_t>(between(static_cast<int>(d.size() / 4), static_cast<int>(d.size() - 1))));
        break;
      case op::garbage:
      case op::zeros:
        for (int i = 0; i < s.count && !d.empty(); ++i) {
          size_t at = index(d);
          size_t n = std::min<size_t>(static_cast<size_t>(between(1000, 20000)), d.size() - at);
          bytes run = s.what == op::zeros ? bytes(n, 0) : random_run(static_cast<int>(n));
          std::copy(run.begin(), run.end(), d.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case op::noise:
        d = random_run(static_cast<int>(d.size()));
        break;
    }
  }

 private:
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int one_in) { return between(1, one_in) == 1; }
  size_t index(const bytes& d) { return static_cast<size_t>(between(0, static_cast<int>(d.size() - 1))); }
  bytes random_run(int n) {
    bytes run(static_cast<size_t>(n));
    for (uint8_t& b : run) b = static_cast<uint8_t>(between(0, 255));
    return run;
  }
  template <typename F>
  void for_headers(bytes& d, int count, F change) {
    std::vector<size_t> headers = pes_headers(d);
    if (headers.empty()) return;
    for (int i = 0; i < count; ++i) change(headers[static_cast<size_t>(between(0, static_cast<int>(headers.size() - 1)))]);
  }

  std::mt19937 rng;
};

bytes case_data(const robustness_case& c) {
  const seeds& s = sample();
  const bytes& seed = c.from == source::video ? s.video : c.from == source::mpeg_audio ? s.mpeg_audio : s.ac3;
  bytes d(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(std::min(c.prefix, seed.size())));
  mutator m(c.seed);
  for (const step& st : c.steps) m.apply(d, st);
  return d;
}

// ---------------------------------------------------------------------------------------------
// The child.

// Without any change in the feeding, the buffer, the list or the consumer for this long the data
// counts as used up. It only decides when the child stops itself, never the verdict.
constexpr auto kNoProgress = std::chrono::milliseconds(200);
// The output side waits for records only while at least this many are listed once the data is all
// fed, so that a pack hardly ever has to wait for a record that cannot come.
constexpr int kRecordsBeforeFill = 16;
constexpr int kChunk = 16 * 1024;
// How long an idle consumer lets its supply receive before it looks again.
constexpr auto kIdleLook = std::chrono::milliseconds(2);

struct child_state {
  CBuffer* buffer = nullptr;
  std::atomic<CStream*> stream{nullptr};
  std::atomic<int64_t> fed{0};
  std::atomic<bool> writer_done{false};
  std::atomic<int64_t> steps{0};
  std::atomic<int32_t> listed{-1};  // units listed, as the consumer last saw them
  std::atomic<bool> stop_request{false};
  std::atomic<bool> stop_acknowledged{false};
  std::atomic<bool> finished{false};  // the child is on its way out: the watchdog ends
  int result_fd = -1;
};

[[noreturn]] void child_fail(const child_state& st, const char* what, long long a, long long b, long long c) {
  dprintf(st.result_fd, "VIOLATION %s (%lld %lld %lld)\n", what, a, b, c);
  std::fprintf(stderr, "VIOLATION %s (%lld %lld %lld)\n", what, a, b, c);
  _exit(3);
}

class record_checker {
 public:
  record_checker(const child_state& st, int64_t size) : st_(st), size_(size) {}
  void check(const xelem& e) {
    if (e.pos < 0) child_fail(st_, "record before the data: pos len size", e.pos, e.len, size_);
    if (e.len < 0) child_fail(st_, "record of negative length: pos len size", e.pos, e.len, size_);
    if (e.pos + e.len > size_) child_fail(st_, "record past the fed data: pos len size", e.pos, e.len, size_);
    if (e.pos < last_) child_fail(st_, "record before the previous one: pos previous len", e.pos, last_, e.len);
    last_ = e.pos;
    ++checked;
  }
  int64_t checked = 0;

 private:
  const child_state& st_;
  int64_t size_;
  int64_t last_ = 0;
};

// The buffer's byte supply, on the consumer's thread as the receiving loop is in a recording: a
// chunk whenever a read waits and the ring has room; once all is written, the time passes.
class data_supply : public byte_supply {
 public:
  data_supply(child_state& st, const bytes& data) : st_(st), data_(data) {}
  void pump(wait_clock::time_point until) override {
    uint8_t* p = nullptr;
    const int32_t n = off_ < data_.size() ? st_.buffer->GetFreeSpace(&p) : 0;
    if (n <= 0) {
      if (off_ == data_.size()) st_.writer_done.store(true);
      std::this_thread::sleep_until(until);  // all written, or the ring is full
      return;
    }
    const size_t take = std::min({static_cast<size_t>(n), data_.size() - off_, static_cast<size_t>(kChunk)});
    std::memcpy(p, data_.data() + off_, take);
    st_.buffer->CommitWrite(static_cast<int32_t>(take));
    off_ += take;
    st_.fed.store(static_cast<int64_t>(off_));
    if (off_ == data_.size()) st_.writer_done.store(true);
  }

 private:
  child_state& st_;
  const bytes& data_;
  size_t off_ = 0;
};

// Stops the child once nothing moves: during construction by stopping the buffer (ends the
// waits of detection and the first unit), afterwards by asking the consumer to stop. A consumer that
// does not answer waits inside the recorder for a record that cannot come; the recorder's own
// deadline ends that wait (status 1), the parent's kill bounds it.
void watchdog(child_state& st) {
  auto snapshot = [&st] {
    return std::array<int64_t, 3>{st.fed.load(), st.listed.load(), st.steps.load()};
  };
  auto last = snapshot();
  auto since = clock_type::now();
  bool construction_stopped = false;
  while (!st.finished.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto now_state = snapshot();
    if (now_state != last) {
      last = now_state;
      since = clock_type::now();
      continue;
    }
    if (clock_type::now() - since < kNoProgress) continue;
    if (st.stream.load() == nullptr) {
      if (!construction_stopped) {
        dprintf(st.result_fd, "NOTE no first record: buffer stopped during construction\n");
        st.buffer->Stop();
        construction_stopped = true;
      }
      continue;  // the constructor throws stream_stopped or waits out the recorder's deadline
    }
    st.stop_request.store(true);
    auto asked = clock_type::now();
    while (!st.stop_acknowledged.load() && clock_type::now() - asked < std::chrono::seconds(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!st.stop_acknowledged.load()) dprintf(st.result_fd, "NOTE the output side waits inside the recorder\n");
    break;
  }
}

// The pack header, then one PES packet whose PES_packet_length ends at byte 2048 or, in a pack of
// an audio frame's tail, that packet followed by a padding stream packet ending there.
bool pes_fills_pack(const pack_buffer& pack, bool padding_allowed) {
  if (pack.bytes[0] != 0 || pack.bytes[1] != 0 || pack.bytes[2] != 1 || pack.bytes[3] != 0xBA) return false;
  int at = kPackHeaderSize;
  for (int packet = 0; packet < (padding_allowed ? 2 : 1); ++packet) {
    const uint8_t* h = pack.bytes + at;
    if (at + 6 > kPackSize || h[0] != 0 || h[1] != 0 || h[2] != 1) return false;
    if (packet == 1 && h[3] != 0xBE) return false;
    at += 6 + ((h[4] << 8) | h[5]);
    if (at == kPackSize) return true;
  }
  return false;
}

[[noreturn]] void run_child(const robustness_case& c, const bytes& data, int result_fd) {
  child_state st;
  st.result_fd = result_fd;
  const int32_t capacity = c.kind == stream_kind::audio ? kAudioBufferSize : kVideoBufferSize;
  st.buffer = new CBuffer(capacity);
  const int64_t size = static_cast<int64_t>(data.size());
  data_supply supply(st, data);
  st.buffer->supply_from(&supply);
  std::thread watching(watchdog, std::ref(st));

  CStream* stream = nullptr;
  try {
    stream = new CStream(c.kind, st.buffer);
  } catch (const stream_stopped&) {
    st.finished.store(true);
    watching.join();
    dprintf(result_fd, "END stopped before the first record\n");
    _exit(0);
  } catch (const stream_lost& loss) {
    fatal_error(loss.message);  // what the output loops do with a loss when they do not retry
  }
  st.stream.store(stream);
  const stream_kind type = stream->list().type();
  dprintf(result_fd, "TYPE %d\n", static_cast<int>(type));

  // The multiplexer's side of the channel, for the packs.
  std::unique_ptr<stream_packer> packer;
  audio_packer* audio = nullptr;
  if (c.kind == stream_kind::video) {
    packer = std::make_unique<video_packer>(*stream);
  } else if (c.kind == stream_kind::audio) {
    auto made = std::make_unique<audio_packer>(*stream);
    audio = made.get();
    packer = std::move(made);
  }
  // The separate-stream writer's side, for the chunks.
  std::unique_ptr<series_writer> writer;
  const bool raw = c.how == consume::raw && type == stream_kind::audio;
  if (c.kind == stream_kind::detect && raw) writer = std::make_unique<raw_audio_writer>(*stream);
  if (c.kind == stream_kind::detect && !raw) writer = std::make_unique<pes_writer>(*stream);
  record_checker records(st, size);
  record_checker units(st, size);
  pack_buffer pack;
  std::vector<uint8_t> out(65536);
  int64_t packs = 0, packets = 0, raw_bytes = 0;
  bool time_base_set = false;
  bool tail_done = false;
  try {
    while (!st.stop_request.load()) {
      stream->list().scan();  // as the receiving side does after every receive
      const int listed = stream->list().count();
      st.listed.store(listed);
      if (c.kind == stream_kind::detect) {
        int32_t n = writer->write_chunk(out.data());
        if (n < 0 || n > 65536) child_fail(st, "output size out of range: size kind type", n, static_cast<int>(c.kind),
                                             static_cast<int>(type));
        if (n == 0) {
          supply.pump(wait_clock::now() + kIdleLook);  // as the receiving loop, until more came
          continue;
        }
        if (!raw) {
          if (out[0] != 0 || out[1] != 0 || out[2] != 1 || ((out[4] << 8) | out[5]) + 6 != n)
            child_fail(st, "PES packet does not end where its length says: size length id", n,
                       (out[4] << 8) | out[5], out[3]);
          ++packets;
        } else {
          raw_bytes += n;
        }
        units.check(writer->cursor().unit());
        const stream_pos read_pos = writer->cursor().position();
        if (read_pos > size) child_fail(st, "read position past the fed data: pos size", read_pos, size, 0);
        st.steps.fetch_add(1);
        continue;
      }
      // An audio stream's orderly end, once, while the list still holds enough for a frame's tail:
      // the rest of the frame in progress and a pack closed by a padding packet.
      if (c.kind == stream_kind::audio && c.how == consume::packs && time_base_set && !tail_done &&
          st.writer_done.load() && listed >= kRecordsBeforeFill / 2 && listed < kRecordsBeforeFill + 8) {
        tail_done = true;
        int32_t tail = audio->bytes_to_frame_end();
        dprintf(result_fd, "NOTE audio tail of %d bytes after %lld packs\n", tail, static_cast<long long>(packs));
        if (tail < 0) child_fail(st, "negative frame tail: tail packs", tail, packs, 0);
        for (int guard = 0; tail > 0; ++guard) {
          if (guard > 64) child_fail(st, "frame tail does not shrink: tail packs", tail, packs, 0);
          init_pack_header(pack);
          audio->fill_tail(pack, tail);
          if (pack.cursor != kPackSize || !pes_fills_pack(pack, true))
            child_fail(st, "tail pack is not PES and padding up to byte 2048: cursor tail pack", pack.cursor, tail, packs);
          ++packs;
          units.check(packer->cursor().unit());
        }
        st.steps.fetch_add(1);
        break;  // a recording ends after its tail
      }
      const bool ready = listed >= 2 && (listed >= kRecordsBeforeFill || !st.writer_done.load());
      if (!ready) {
        supply.pump(wait_clock::now() + kIdleLook);
        continue;
      }
      if (c.how == consume::records) {
        records.check(stream->list().getelem());
        stream->list().release();
        st.steps.fetch_add(1);
        continue;
      }
      if (!time_base_set) {
        time_base_set = true;
        double first = c.kind == stream_kind::video ? stream->first_pts() : stream->list().getelem().pts;
        records.check(stream->list().getelem());
        packer->set_time_base(first - 18001);
      }
      init_pack_header(pack);
      packer->fill_pack(pack);
      if (pack.cursor != kPackSize || !pes_fills_pack(pack, false)) {
        const uint8_t* h = pack.bytes + kPackHeaderSize;
        child_fail(st, "pack is not one 2048-byte PES packet: cursor length pack", pack.cursor, (h[4] << 8) | h[5], packs);
      }
      ++packs;
      units.check(packer->cursor().unit());
      const stream_pos read_pos = packer->cursor().position();
      if (read_pos > size) child_fail(st, "read position past the fed data: pos size", read_pos, size, 0);
      if (stream->list().count() >= 1) records.check(stream->list().getelem());
      st.steps.fetch_add(1);
    }
  } catch (const stream_stopped&) {
    dprintf(result_fd, "NOTE output side saw stream_stopped\n");
  } catch (const stream_lost& loss) {
    fatal_error(loss.message);
  }
  st.stop_acknowledged.store(true);
  st.finished.store(true);
  st.buffer->Stop();
  watching.join();
  packer.reset();
  delete stream;  // stops and joins the scanner, frees the buffer
  dprintf(result_fd, "END clean: %lld steps, type %d, %lld packs, %lld PES packets, %lld raw bytes, %lld records checked, fed %lld\n",
          static_cast<long long>(st.steps.load()), static_cast<int>(type), static_cast<long long>(packs), static_cast<long long>(packets), static_cast<long long>(raw_bytes),
          static_cast<long long>(records.checked + units.checked), static_cast<long long>(size));
  _exit(0);
}

// ---------------------------------------------------------------------------------------------
// The parent.

constexpr auto kHangLimit = std::chrono::seconds(20);
constexpr size_t kParallelChildren = 6;

std::string read_all(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

int temp_fd() {
  char name[] = "/tmp/quorix_robustness_XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) unlink(name);
  return fd;
}

struct running_child {
  const robustness_case* c;
  pid_t pid;
  int err_fd;
  int result_fd;
  clock_type::time_point started;
};

struct verdict {
  std::string outcome;  // the distribution's bucket
  bool ok;
  std::string detail;
  std::string context = {};  // the child's notes and the end of its standard error
};

std::string without_digits(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9') {
      if (out.empty() || out.back() != '#') out += '#';
    } else {
      out += ch;
    }
  }
  return out;
}

verdict judge_end(int status, bool killed, const std::string& err, const std::string& result,
                  const std::string& last_err, const std::string& context);

verdict judge(const running_child& r, int status, bool killed) {
  const std::string err = read_all(r.err_fd);
  const std::string result = read_all(r.result_fd);
  std::vector<std::string> err_lines = lines_of(err);
  std::string last_err;
  for (auto it = err_lines.rbegin(); it != err_lines.rend(); ++it) {
    if (!it->empty()) {
      last_err = *it;
      break;
    }
  }
  auto tail = [&err_lines] {
    std::string t;
    size_t from = err_lines.size() > 40 ? err_lines.size() - 40 : 0;
    for (size_t i = from; i < err_lines.size(); ++i) t += "    " + err_lines[i] + "\n";
    return t;
  };
  const std::string context = "\n  child notes:\n" + result + "  stderr (last lines):\n" + tail();
  verdict v = judge_end(status, killed, err, result, last_err, context);
  v.context = context;
  return v;
}

verdict judge_end(int status, bool killed, const std::string& err, const std::string& result,
                  const std::string& last_err, const std::string& context) {
  const bool sanitizer = err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
  if (killed) return {"HANG (killed after 20 s)", false, context};
  if (sanitizer) return {"SANITIZER REPORT", false, context};
  if (WIFSIGNALED(status)) return {std::string("SIGNAL ") + strsignal(WTERMSIG(status)), false, context};
  if (!WIFEXITED(status)) return {"ODD END", false, context};
  const int code = WEXITSTATUS(status);
  if (code == 0) {
    if (result.find("END ") == std::string::npos) return {"STATUS 0 WITHOUT END", false, context};
    bool early = result.find("END stopped before") != std::string::npos;
    std::string end_line;
    for (const std::string& l : lines_of(result))
      if (l.rfind("END ", 0) == 0) end_line = l;
    return {early ? "clean stop before the first record" : "clean stop", true, end_line};
  }
  if (code == 1) {
    if (last_err.empty()) return {"STATUS 1 WITHOUT MESSAGE", false, context};
    return {"fatal_error: " + without_digits(last_err), true, last_err};
  }
  return {"STATUS " + std::to_string(code), false, context};
}

// Runs every case in its own child, a few at a time, and reports each end and the distribution.
template <size_t N>
void run_cases(const robustness_case (&cases)[N], const char* group) {
  ASSERT_FALSE(sample().video.empty()) << "cannot read " << QUORIX_SAMPLE_TS;
  ASSERT_FALSE(sample().mpeg_audio.empty());
  ASSERT_FALSE(sample().ac3.empty());
  std::map<std::string, int> distribution;
  std::vector<running_child> running;
  size_t next = 0;
  int failures = 0;
  // QUORIX_ROBUSTNESS_CASE=<name> runs that case alone and shows everything the child wrote.
  const char* only = std::getenv("QUORIX_ROBUSTNESS_CASE");
  while (next < N || !running.empty()) {
    while (next < N && running.size() < kParallelChildren) {
      const robustness_case& c = cases[next++];
      if (only != nullptr && std::strcmp(only, c.name) != 0) continue;
      bytes data = case_data(c);
      running_child r{&c, -1, temp_fd(), temp_fd(), clock_type::now()};
      ASSERT_GE(r.err_fd, 0);
      ASSERT_GE(r.result_fd, 0);
      std::fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0) << "fork failed";
      if (pid == 0) {
        dup2(r.err_fd, STDERR_FILENO);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
        run_child(c, data, r.result_fd);
      }
      r.pid = pid;
      running.push_back(r);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (size_t i = 0; i < running.size();) {
      running_child& r = running[i];
      int status = 0;
      bool killed = false;
      pid_t done = waitpid(r.pid, &status, WNOHANG);
      if (done == 0 && clock_type::now() - r.started > kHangLimit) {
        kill(r.pid, SIGKILL);
        done = waitpid(r.pid, &status, 0);
        killed = true;
      }
      if (done == 0) {
        ++i;
        continue;
      }
      verdict v = judge(r, status, killed);
      if (only != nullptr) std::printf("%s\n", v.context.c_str());
      ++distribution[v.outcome];
      std::printf("[ case     ] %-28s kind %d  %-40s %s\n", r.c->name, static_cast<int>(r.c->kind), v.ok ? "ok" : "FAILED",
                  v.ok ? v.detail.c_str() : v.outcome.c_str());
      // The unchanged seeds must go through: a clean stop after real work.
      if (v.ok && std::strstr(r.c->name, "control") != nullptr &&
          (v.outcome != "clean stop" || v.detail.find("END clean: 0 steps") != std::string::npos)) {
        v = {"CONTROL CASE DID NO WORK: " + v.outcome, false, "\n  " + v.detail};
      }
      if (!v.ok) {
        ++failures;
        ADD_FAILURE() << "case " << r.c->name << " (seed " << r.c->seed << "): " << v.outcome << v.detail;
      }
      close(r.err_fd);
      close(r.result_fd);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::printf("[ summary  ] %s: %zu cases, %d failed\n", group, N, failures);
  for (const auto& [outcome, count] : distribution) std::printf("[ summary  ]   %3d  %s\n", count, outcome.c_str());
  std::fflush(stdout);
}

TEST(Robustness, SampleHoldsThreeStreams) {
  EXPECT_GT(sample().video.size(), kVideoPrefix);
  EXPECT_GT(sample().mpeg_audio.size(), 100000u);
  EXPECT_GT(sample().ac3.size(), kAudioPrefix);
}

TEST(Robustness, MutatedVideo) { run_cases(kVideoCases, "video"); }
TEST(Robustness, MutatedMpegAudio) { run_cases(kMpegAudioCases, "MPEG audio"); }
TEST(Robustness, MutatedAc3) { run_cases(kAc3Cases, "AC-3"); }
TEST(Robustness, MutatedWithDetection) { run_cases(kDetectionCases, "detection"); }

}  // namespace
