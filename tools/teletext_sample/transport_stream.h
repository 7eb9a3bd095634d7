#pragma once
// An MPEG transport stream (ISO/IEC 13818-1) of one program holding one teletext PID: PAT, PMT
// with the teletext descriptor (EN 300 468) and the PES packets cut into 188-byte packets.
#include <cstdint>
#include <string>
#include <vector>

namespace ttx {

struct teletext_program {
  uint16_t pmt_pid = 0x100;
  uint16_t teletext_pid = 0x203;
  uint16_t pcr_pid = 0x101;      // a PID of its own that carries only the clock
  std::string language = "deu";  // ISO 639-2, three letters
  int magazine = 8;
  int page = 0x88;
};

class transport_stream {
 public:
  explicit transport_stream(teletext_program program) : program_(std::move(program)) {}
  // PAT and PMT, as sent before the first PES and then every so often.
  void write_tables();
  // A packet that carries only the program clock reference, in 90 kHz ticks. Readers judge a
  // teletext PTS by the clock before it (it may lead the clock by a little), so one goes before
  // every PES packet.
  void write_clock(uint64_t pcr);
  // A PES packet whose size is a multiple of 184 bytes, in whole transport packets.
  void write_pes(const std::vector<uint8_t>& pes);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void write_section(uint16_t pid, const std::vector<uint8_t>& section);
  void write_packet(uint16_t pid, bool unit_start, const uint8_t* payload);
  uint8_t next_counter(uint16_t pid);

  teletext_program program_;
  std::vector<uint8_t> bytes_;
  uint8_t pat_counter_ = 0, pmt_counter_ = 0, pes_counter_ = 0, pcr_counter_ = 0;
};

// The CRC_32 of program specific information sections.
uint32_t section_crc32(const uint8_t* data, size_t size);

}  // namespace ttx
