#pragma once
// Reading and writing the time stamp and length fields of PES and pack headers (ISO/IEC 13818-1
// 2.4.3.7 and 2.5.3.3). Time stamps are doubles counting 90 kHz ticks; -1 means "no PTS".
#include <cstdint>

inline constexpr double kTicksPerSecond = 90000;  // the system clock's 90 kHz time stamps
inline constexpr double kNoPts = -1.0;
inline constexpr double kTimestampWrap = 8589934592.0;  // 2^33
inline constexpr double kTimestampMax = 8589934591.0;   // 2^33 - 1
inline constexpr int kPesHeaderCopySize = 16;           // readers get a copy of this many header bytes
inline constexpr int kPesLengthOffset = 4;
inline constexpr int kPesFlagsOffset = 6;
inline constexpr int kPesPtsFlagsOffset = 7;
inline constexpr int kPesHeaderDataLengthOffset = 8;
inline constexpr int kPesPtsOffset = 9;
inline constexpr int kPesFixedHeaderSize = 9;       // start code to PES_header_data_length
inline constexpr int kPesHeaderWithPtsSize = 14;    // plus the five PTS bytes
inline constexpr int kPesLengthFieldEnd = 6;        // PES_packet_length counts the bytes after this offset
inline constexpr int kPtsFieldSize = 5;
inline constexpr int kMaxPesPacketLength = 0xffff;

inline constexpr int kPesHeaderWithDtsCopySize = 19;  // through the DTS field
inline constexpr int kPesDtsOffset = 14;
inline constexpr int kPesHeaderWithDtsSize = 19;

double pes_pts(const uint8_t* header);
// Whether the header's PTS_DTS_flags give a PTS.
bool pes_has_pts(const uint8_t* header);
// The DTS of a header that carries PTS and DTS (kPesHeaderWithDtsCopySize bytes), else kNoPts.
double pes_dts(const uint8_t* header);
int pes_len(const uint8_t* header);
void fill_pes_len(uint8_t* header, int length);
void fill_pes_pts(uint8_t* header, double pts);
// The PTS field's room as stuffing bytes, no PTS: the payload stays where a PTS would put it.
void fill_pes_pts_stuffing(uint8_t* header);
// PTS_DTS_flags '11', PES_header_data_length 10, both fields.
void fill_pes_pts_dts(uint8_t* header, double pts, double dts);
void fill_pack_scr(uint8_t* pack, double scr);
