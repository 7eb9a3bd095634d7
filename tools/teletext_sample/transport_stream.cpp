/*
 * Turns tables, clock values and PES packets into 188-byte packets, appended to one growing buffer
 * in the order of the calls. Tables and PES data pass through write_packet, which takes the next
 * continuity counter for the PID; write_clock writes its packet itself, since that has no payload.
 * Buffer and counters last as long as the object, so one object stands for one continuous stream.
 * Readers find the teletext PID through the tables, so write_tables goes before the first PES
 * packet.
 */
#include "transport_stream.h"

#include <cstring>

namespace ttx {
namespace {
// teletext_packet.h has a kPacketSize of 42 in the enclosing namespace, so including that header
// here would make the name ambiguous.
constexpr int kPacketSize = 188;
constexpr int kPayloadSize = 184;
constexpr uint8_t kSyncByte = 0x47;
constexpr uint16_t kPatPid = 0x0000;
constexpr uint8_t kPayloadOnly = 0x10;   // adaptation_field_control '01'
constexpr uint8_t kAdaptationOnly = 0x20;  // adaptation_field_control '10'
constexpr uint8_t kPcrFlag = 0x10;
constexpr uint8_t kAdaptationLength = 183;  // the whole packet after the length byte
constexpr uint8_t kPcrReservedBits = 0x7E;  // six reserved bits, then the extension's top bit
constexpr uint8_t kUnitStart = 0x40;
constexpr uint8_t kCounterMask = 0x0F;
constexpr uint8_t kStuffing = 0xFF;
constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
constexpr uint16_t kProgramNumber = 1;
constexpr uint16_t kTransportStreamId = 1;
constexpr uint8_t kPrivateDataStreamType = 0x06;  // PES packets with private data
constexpr uint8_t kTeletextDescriptorTag = 0x56;
constexpr uint8_t kTeletextSubtitlePage = 0x02;   // teletext_type: subtitle page
constexpr int kMagazineBits = 0x07;
constexpr int kCrcSize = 4;
constexpr uint32_t kCrcPolynomial = 0x04C11DB7;
constexpr uint8_t kSyntaxAndReserved = 0xB0;       // section_syntax_indicator, '0', reserved '11'
constexpr uint8_t kVersionZeroCurrent = 0xC1;      // reserved '11', version 0, current_next_indicator
constexpr uint16_t kReservedPidBits = 0xE000;      // three reserved bits before a PID
constexpr uint16_t kReservedLengthBits = 0xF000;   // four reserved bits before an info length
constexpr int kLengthFieldEnd = 3;                 // section_length counts the bytes after it
constexpr int kTeletextDescriptorLength = 5;       // language, type and magazine, page
constexpr int kClockPacketHeader = 12;             // header, adaptation length and flags, PCR

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// table_id, section_syntax_indicator and length (patched below), id, version 0, current, section 0 of 0.
std::vector<uint8_t> section_start(uint8_t table_id, uint16_t id) {
  std::vector<uint8_t> s = {table_id, kSyntaxAndReserved, 0x00};
  put16(s, id);
  s.push_back(kVersionZeroCurrent);
  s.push_back(0x00);
  s.push_back(0x00);
  return s;
}

// To be called once, after the last field of the section. The length counts what follows it, the
// CRC included: the 12 bytes of the PAT so far give 12 - 3 + 4 = 13.
void finish_section(std::vector<uint8_t>& s) {
  const size_t length = s.size() - kLengthFieldEnd + kCrcSize;
  s[1] = static_cast<uint8_t>(kSyntaxAndReserved | (length >> 8));
  s[2] = static_cast<uint8_t>(length);
  // The CRC covers the length bytes, so they are patched first. With the CRC stored high byte
  // first, section_crc32 over the finished section comes out as 0.
  const uint32_t crc = section_crc32(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
}
}  // namespace

// Bits go in from the most significant one, starting from all ones, with no inversion at the end.
uint32_t section_crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
  }
  return crc;
}

// The PAT leads from the program number to the PMT's PID, and the PMT names the PIDs of the clock
// and of the teletext.
void transport_stream::write_tables() {
  std::vector<uint8_t> pat = section_start(kPatTableId, kTransportStreamId);
  put16(pat, kProgramNumber);
  put16(pat, static_cast<uint16_t>(kReservedPidBits | program_.pmt_pid));
  finish_section(pat);
  write_section(kPatPid, pat);

  std::vector<uint8_t> pmt = section_start(kPmtTableId, kProgramNumber);
  put16(pmt, static_cast<uint16_t>(kReservedPidBits | program_.pcr_pid));
  put16(pmt, kReservedLengthBits);  // no program descriptors
  pmt.push_back(kPrivateDataStreamType);
  put16(pmt, static_cast<uint16_t>(kReservedPidBits | program_.teletext_pid));
  // Magazine 8 is written as 0, so the byte of type and magazine is 0x10 for the default program.
  // The language needs three letters.
  const std::vector<uint8_t> descriptor = {
      kTeletextDescriptorTag, kTeletextDescriptorLength,
      static_cast<uint8_t>(program_.language[0]), static_cast<uint8_t>(program_.language[1]),
      static_cast<uint8_t>(program_.language[2]),
      static_cast<uint8_t>(kTeletextSubtitlePage << 3 | (program_.magazine & kMagazineBits)),
      static_cast<uint8_t>(program_.page)};
  // The descriptor's 7 bytes give 0xF007.
  put16(pmt, static_cast<uint16_t>(kReservedLengthBits | descriptor.size()));
  pmt.insert(pmt.end(), descriptor.begin(), descriptor.end());
  finish_section(pmt);
  write_section(program_.pmt_pid, pmt);
}

// The section must fit one packet behind the pointer byte, 183 bytes at most, as it is not split:
// the PAT has 16 bytes and the PMT 28. The 0xFF bytes after it tell a reader that no further
// section follows.
void transport_stream::write_section(uint16_t pid, const std::vector<uint8_t>& section) {
  uint8_t payload[kPayloadSize];
  std::memset(payload, kStuffing, sizeof payload);
  payload[0] = 0;  // pointer_field: the section begins at once
  std::memcpy(payload + 1, section.data(), section.size());
  write_packet(pid, true, payload);
}

// After the 4-byte header and the length byte come 183 adaptation bytes: the flags, 6 bytes of
// clock and 176 of stuffing.
void transport_stream::write_clock(uint64_t pcr) {
  bytes_.push_back(kSyncByte);
  bytes_.push_back(static_cast<uint8_t>(program_.pcr_pid >> 8));
  bytes_.push_back(static_cast<uint8_t>(program_.pcr_pid));
  // The continuity counter does not count packets without payload.
  bytes_.push_back(static_cast<uint8_t>(kAdaptationOnly | pcr_counter_));
  bytes_.push_back(kAdaptationLength);
  bytes_.push_back(kPcrFlag);
  // program_clock_reference_base (33 bits), reserved, extension 0.
  bytes_.push_back(static_cast<uint8_t>(pcr >> 25));
  // The upper 32 bits fill four bytes and the lowest bit leads the fifth: 127800 gives 00 00 F9
  // 9C, then 7E.
  bytes_.push_back(static_cast<uint8_t>(pcr >> 17));
  bytes_.push_back(static_cast<uint8_t>(pcr >> 9));
  bytes_.push_back(static_cast<uint8_t>(pcr >> 1));
  bytes_.push_back(static_cast<uint8_t>((pcr & 1) << 7 | kPcrReservedBits));
  bytes_.push_back(0x00);
  bytes_.insert(bytes_.end(), kPacketSize - kClockPacketHeader, kStuffing);
}

void transport_stream::write_pes(const std::vector<uint8_t>& pes) {
  // Only whole payloads are written, so the size must be a multiple of 184, which teletext_pes
  // ensures by stuffing. The unit start flag goes on the first packet alone, to mark where the PES
  // header begins.
  for (size_t at = 0; at + kPayloadSize <= pes.size(); at += kPayloadSize) {
    write_packet(program_.teletext_pid, at == 0, pes.data() + at);
  }
}

// The payload must hold 184 readable bytes. A PID has 13 bits; higher ones would run into the
// flags of the second byte.
void transport_stream::write_packet(uint16_t pid, bool unit_start, const uint8_t* payload) {
  bytes_.push_back(kSyncByte);
  bytes_.push_back(static_cast<uint8_t>((unit_start ? kUnitStart : 0) | (pid >> 8)));
  bytes_.push_back(static_cast<uint8_t>(pid));
  bytes_.push_back(static_cast<uint8_t>(kPayloadOnly | next_counter(pid)));
  bytes_.insert(bytes_.end(), payload, payload + kPayloadSize);
  static_assert(kPacketSize == 4 + kPayloadSize);
}

// Returns the counter before advancing it, so a PID starts at 0 and goes from 15 back to 0. A PID
// other than those of the PAT and PMT uses the PES counter.
uint8_t transport_stream::next_counter(uint16_t pid) {
  uint8_t& counter = pid == kPatPid ? pat_counter_ : pid == program_.pmt_pid ? pmt_counter_ : pes_counter_;
  const uint8_t value = counter;
  counter = (counter + 1) & kCounterMask;
  return value;
}

}  // namespace ttx
