// Fixed values of the recorder's program stream layout, named once so the
// checks read like the layout they enforce.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ps_check {

inline constexpr std::size_t kPackSize = 2048;

// Start code prefix 00 00 01 and the codes that follow it.
inline constexpr std::uint8_t kPackStartCode = 0xBA;
inline constexpr std::uint8_t kSystemHeaderStartCode = 0xBB;
inline constexpr std::uint8_t kSequenceHeaderCode = 0xB3;
inline constexpr std::uint8_t kLowestStreamId = 0xBC;  // below: not a PES

inline constexpr std::uint8_t kVideoStreamId = 0xE0;
inline constexpr std::uint8_t kFirstMpegAudioId = 0xC0;
inline constexpr std::uint8_t kLastMpegAudioId = 0xC9;
inline constexpr std::uint8_t kPrivateStream1Id = 0xBD;
inline constexpr std::uint8_t kPaddingStreamId = 0xBE;

// Pack header: start code (4), SCR (6), mux rate (3), stuffing byte (1).
inline constexpr std::size_t kPackHeaderSize = 14;
inline constexpr std::size_t kScrOffset = 4;
inline constexpr std::size_t kScrSize = 6;
inline constexpr std::size_t kMuxRateOffset = 10;
inline constexpr std::size_t kStuffingOffset = 13;
inline constexpr std::uint8_t kMuxRateBytes[3] = {0x01, 0x89, 0xC3};  // 25200
inline constexpr std::uint8_t kStuffingByte = 0x00;
inline constexpr std::uint8_t kPesStuffingByte = 0xFF;  // stuffing_byte of a PES header

// System header: start code (4), header_length (2), then header_length bytes:
// a fixed part of 6 and 3 bytes per stream.
inline constexpr std::size_t kSystemHeaderPrefixSize = 6;
inline constexpr std::size_t kSystemHeaderFixedSize = 6;
inline constexpr std::size_t kSystemHeaderEntrySize = 3;
inline constexpr std::uint8_t kRateBoundBytes[3] = {0x80, 0xC4, 0xE1};
inline constexpr std::uint8_t kVideoBoundByte = 0xE1;
inline constexpr std::uint8_t kRestrictionByte = 0x7F;
inline constexpr std::uint8_t kVideoBufferBytes[2] = {0xE2, 0x00};
inline constexpr std::uint8_t kAudioBufferBytes[2] = {0xC0, 0x40};

// PES packet: start code (4), PES_packet_length (2), flags (2), header data
// length (1), then optional fields.
inline constexpr std::size_t kPesPrefixSize = 6;
inline constexpr std::size_t kPesFixedHeaderSize = 9;
inline constexpr std::uint8_t kPesFlagsPlain = 0x80;
inline constexpr std::uint8_t kPesFlagsAligned = 0x84;  // data_alignment set
inline constexpr std::uint8_t kPesFlagsWithPts = 0x80;
inline constexpr std::uint8_t kPesFlagsNoPts = 0x00;
inline constexpr std::uint8_t kPesFlagsWithPtsDts = 0xC0;
inline constexpr std::uint8_t kPesMarkerMask = 0xC0;     // '10' in byte 6
inline constexpr std::uint8_t kPesMarkerBits = 0x80;
inline constexpr std::uint8_t kPtsDtsFlagsShift = 6;     // in byte 7
inline constexpr std::size_t kPtsSize = 5;
inline constexpr std::uint8_t kPtsOnlyPrefix = 0x2;      // '0010'
inline constexpr std::uint8_t kPtsWithDtsPrefix = 0x3;   // '0011'
inline constexpr std::uint8_t kDtsPrefix = 0x1;          // '0001'

// AC-3 in private stream 1 carries a 4-byte sub-stream header first.
inline constexpr std::size_t kSubstreamHeaderSize = 4;
inline constexpr std::uint8_t kFirstAc3Substream = 0x80;
inline constexpr std::uint8_t kLastAc3Substream = 0x88;  // nine audio streams at most

// 2048 bytes at 25200 * 50 bytes/s take 146.29 ticks of the 90 kHz clock.
inline constexpr std::uint64_t kMinScrStep = 146;
inline constexpr double kClockHz = 90000.0;
// An audio PTS may lie this much before the end of the frames stamped before it: received time
// stamps of a spliced or looped source overlap by a fraction of a frame (16 ms at each repetition
// of the looped sample). A PTS a whole frame early, or more, is a fault: 20 ms.
inline constexpr double kAudioPtsTolerance = 1800.0;

// DVD-Video (--dvd): a navigation pack is the pack header, a 24-byte system header of fixed
// content, a PCI packet (private stream 2, sub-stream 0) at byte 38 and a DSI packet (sub-stream 1)
// at byte 1024 that ends at the pack end. At most 8 audio streams.
inline constexpr std::uint8_t kPrivateStream2Id = 0xBF;
inline constexpr std::size_t kNavSystemHeaderOffset = kPackHeaderSize;
inline constexpr std::uint8_t kDvdSystemHeaderBytes[24] = {
    0x00, 0x00, 0x01, 0xBB, 0x00, 0x12,  // header_length 18
    0x80, 0xC4, 0xE1,                    // rate_bound 25200
    0x20,                                // audio_bound 8, fixed 0, CSPS 0
    0xE1, 0x7F,                          // locks, video_bound 1, reserved
    0xB9, 0xE0, 0xE8,                    // all video: 232 KiB
    0xB8, 0xC0, 0x20,                    // all MPEG audio: 32 x 128 bytes
    0xBD, 0xE0, 0x3A,                    // private stream 1: 58 KiB
    0xBF, 0xE0, 0x02};                   // private stream 2: 2 KiB
inline constexpr std::size_t kPciOffset = 38;
inline constexpr std::size_t kPciLength = 980;
inline constexpr std::uint8_t kPciSubstreamId = 0x00;
inline constexpr std::size_t kDsiOffset = 1024;
inline constexpr std::size_t kDsiLength = 1018;
inline constexpr std::uint8_t kDsiSubstreamId = 0x01;
inline constexpr std::size_t kDvdMaxAudioStreams = 8;
inline constexpr std::uint8_t kLastDvdMpegAudioId = 0xC7;
inline constexpr std::uint8_t kLastDvdAc3Substream = 0x87;

inline constexpr std::size_t kDefaultProblemLimit = 20;

}  // namespace ps_check
