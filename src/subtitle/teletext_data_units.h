#pragma once
// The teletext lines of a PES packet (EN 300 472): after the data identifier, data units of
// EBU teletext (ids 0x02 and 0x03, 44 bytes each) hold one line each, their bytes sent with the
// first-transmitted bit as the most significant; other units are passed over by their length.
// The lines come out in the byte order of EN 300 706, as libzvbi's decoder takes them.
// libzvbi's own PES demultiplexer (vbi_dvb_pes_demux) hands out a packet's lines only once the
// next packet has begun: every cue would take the PTS of the packet after its own, and the lines
// of the last packet before a file change or the end would come too late or never.
#include <libzvbi.h>

#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint8_t kTeletextNonSubtitleUnit = 0x02;
inline constexpr uint8_t kTeletextSubtitleUnit = 0x03;

// The lines of a packet's payload (from its data identifier on); a unit that runs past the
// payload ends them.
std::vector<vbi_sliced> teletext_payload_lines(std::span<const uint8_t> payload);
