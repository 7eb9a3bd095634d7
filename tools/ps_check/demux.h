// Collects one stream's elementary bytes from checked packs, so a test can
// compare them with what went into the recorder.
#pragma once

#include <cstdint>
#include <ostream>

#include "bytes.h"
#include "pack_check.h"

namespace ps_check {

class Demuxer {
 public:
  Demuxer(std::uint8_t stream_id, std::ostream& out) : stream_id_(stream_id), out_(out) {}

  // Usable as a PackVisitor.
  void operator()(Bytes pack, const PackInfo& info);

  std::uint8_t stream_id() const { return stream_id_; }
  std::uint64_t packs() const { return packs_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::uint8_t stream_id_;
  std::ostream& out_;
  std::uint64_t packs_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace ps_check
