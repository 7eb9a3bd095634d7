/*
 * Walks a file of back-to-back PES packets, using each length field to find the next start code.
 * For each packet the loop reads the prefix, and check_packet reads the body into the same buffer
 * behind it, checks it and adds it to the statistics. A defect that hides the next packet's
 * position ends the file; other defects are logged and the walk goes on. The bytes come through a
 * ReadFunction, so the check does not depend on where they are stored.
 */
#include "pes_file_check.h"

#include "bytes.h"
#include "constants.h"
#include "format.h"
#include "pes_header.h"

namespace ps_check {

namespace {

// Prefix plus the largest 16-bit length, 6 + 65535 = 65541 bytes, so a body always fits the buffer
// without a further test.
constexpr std::size_t kMaxPacketSize = kPesPrefixSize + 0xFFFF;

std::string packet_place(std::uint64_t index, std::uint64_t offset) {
  return "packet " + std::to_string(index) + " (byte " + std::to_string(offset) + ")";
}

// The first packet sets the id for the whole file. A differing one is reported but does not
// replace it.
void check_stream_id(std::uint8_t id, PesFileStats& stats, Findings& findings) {
  if (!stats.stream_id)
    stats.stream_id = id;
  else if (*stats.stream_id != id)
    findings.push_back({"stream id differs from the file's first packet",
                        hex_byte(id) + ", first " + hex_byte(*stats.stream_id)});
}

// Checks the packet whose 6-byte prefix is in `buffer`; false when the rest
// of the file cannot be followed.
bool check_packet(std::vector<std::uint8_t>& buffer, const ReadFunction& read,
                  PesFileStats& stats, Findings& findings) {
  const auto prefix = read_pes_prefix(buffer, 0);
  if (!prefix) {
    findings.push_back({"no PES start code", hex_bytes(buffer, 0, 4)});
    return false;
  }
  if (prefix->packet_length == 0) {
    findings.push_back({"PES_packet_length 0: the packet's end cannot be found", ""});
    return false;
  }
  const std::size_t body = read(buffer.data() + kPesPrefixSize, prefix->packet_length);
  // Added before the length test, so the bytes of a cut-off last packet are counted too.
  stats.bytes += body;
  if (body < prefix->packet_length) {
    findings.push_back({"PES packet runs past the end of the file",
                        "PES_packet_length " + std::to_string(prefix->packet_length) +
                            ", " + std::to_string(body) + " bytes left"});
    return false;
  }
  const Bytes packet(buffer.data(), prefix->total_size());
  // A header that cannot be parsed does not stop the walk, because the length field alone leads to
  // the next packet. That packet is still counted, with no payload and no PTS.
  const auto header = parse_pes_header(packet, findings);
  check_stream_id(prefix->stream_id, stats, findings);
  stats.stream.add_packet(header ? packet.size() - header->payload_offset : 0,
                          header ? header->pts : std::nullopt);
  return true;
}

}  // namespace

PesFileStats check_pes_stream(const std::string& name, const ReadFunction& read,
                              ProblemLog& log) {
  PesFileStats stats;
  stats.name = name;
  std::vector<std::uint8_t> buffer(kMaxPacketSize);
  for (std::uint64_t index = 0;; ++index) {
    // Taken before the read, so a problem names the byte where its packet starts.
    const std::uint64_t offset = stats.bytes;
    const std::size_t got = read(buffer.data(), kPesPrefixSize);
    stats.bytes += got;
    // No bytes at a packet boundary is the regular end; 1 to 5 bytes are a truncated header.
    if (got == 0) break;
    Findings findings;
    bool go_on = false;
    if (got < kPesPrefixSize)
      findings.push_back({"truncated PES packet header", std::to_string(got) + " bytes"});
    else
      go_on = check_packet(buffer, read, stats, findings);
    // Logged before the return below, or the reason for stopping would be lost.
    if (!findings.empty()) log.add_all(name, packet_place(index, offset), findings);
    if (!go_on) return stats;
  }
  // Only a file that ended at its very first read gets here without a packet, hence the fixed "0
  // bytes".
  if (stats.stream.packs == 0) log.add({name, "", "file holds no PES packet", "0 bytes"});
  return stats;
}

std::optional<ReadFailure> check_pes_files(const std::vector<std::string>& paths,
                                           ProblemLog& log,
                                           std::vector<PesFileStats>& stats) {
  return read_files(paths, [&](const std::string& path, InputFile& input) {
    // Captures the input by reference, so it is usable only while this callback runs.
    const ReadFunction read = [&input](std::uint8_t* into, std::size_t count) {
      return input.read(into, count);
    };
    stats.push_back(check_pes_stream(path, read, log));
  });
}

}  // namespace ps_check
