/*
 * Reassembles DVD sub-picture units from packet payloads and checks a finished unit's control
 * sequences. SubpictureFollower::feed collects payloads until the size announced in the first one
 * is reached, then hands the whole unit out in its result. check_subpicture_unit takes such a unit
 * and follows its chain of control sequences, reading each with read_sequence, which steps over
 * parameters by the lengths from parameter_bytes. A fault that hides where the next command or
 * sequence lies ends the check; other faults are noted and reading goes on.
 */
#include "subpicture_unit.h"

#include <set>
#include <string>

#include "format.h"

namespace ps_check {

namespace {

constexpr std::size_t kUnitHeaderSize = 4;      // SPU size, offset of the control sequence table
constexpr std::size_t kSequenceHeaderSize = 4;  // delay, offset of the next sequence
constexpr std::size_t kSizeFieldSize = 2;
constexpr std::size_t kChangeColourContrastSizeField = 2;

// The commands of a control sequence and their parameter bytes.
constexpr std::uint8_t kForcedStartDisplay = 0x00;
constexpr std::uint8_t kStartDisplay = 0x01;
constexpr std::uint8_t kStopDisplay = 0x02;
constexpr std::uint8_t kSetColour = 0x03;
constexpr std::uint8_t kSetContrast = 0x04;
constexpr std::uint8_t kSetDisplayArea = 0x05;
constexpr std::uint8_t kSetPixelDataAddresses = 0x06;
constexpr std::uint8_t kChangeColourContrast = 0x07;
constexpr std::uint8_t kEndOfSequence = 0xFF;
// The display area is four 12-bit coordinates, hence 6 bytes; the addresses are two 16-bit
// offsets.
constexpr std::size_t kColourBytes = 2, kContrastBytes = 2, kDisplayAreaBytes = 6, kAddressBytes = 4;

std::string number(std::uint64_t value) { return std::to_string(value); }

// `at` is the byte after the command. nullopt means the length cannot be told, so the caller
// cannot find the next command and has to give up the sequence.
std::optional<std::size_t> parameter_bytes(std::uint8_t command, Bytes unit, std::size_t at) {
  switch (command) {
    case kForcedStartDisplay:
    case kStartDisplay:
    case kStopDisplay: return 0;
    case kSetColour: return kColourBytes;
    case kSetContrast: return kContrastBytes;
    case kSetDisplayArea: return kDisplayAreaBytes;
    case kSetPixelDataAddresses: return kAddressBytes;
    case kChangeColourContrast: {
      const auto size = read_be(unit, at, kChangeColourContrastSizeField);  // counts itself
      // A size below 2 could not even cover its own field, and stepping by it would read size
      // bytes as commands.
      if (!size || *size < kChangeColourContrastSizeField) return std::nullopt;
      return static_cast<std::size_t>(*size);
    }
    default: return std::nullopt;
  }
}

// `next` is an offset from the start of the unit, as are all offsets here. `commands` holds the
// command bytes without parameters or the end command.
struct Sequence {
  std::uint64_t delay = 0;
  std::size_t next = 0;
  std::vector<std::uint8_t> commands;
};

// One control sequence at `at`, its parameters checked as they go by.
std::optional<Sequence> read_sequence(Bytes unit, std::size_t at, std::size_t table, Findings& findings) {
  const auto delay = read_be(unit, at, 2);
  const auto next = read_be(unit, at + 2, 2);
  if (!delay || !next) {
    findings.push_back({"sub-picture control sequence beyond the unit", "at byte " + number(at)});
    return std::nullopt;
  }
  Sequence sequence{*delay, static_cast<std::size_t>(*next), {}};
  std::size_t position = at + kSequenceHeaderSize;
  // Each round consumes at least the command byte, so the loop ends at the end command or at the
  // end of the unit.
  for (;;) {
    if (position >= unit.size()) {
      findings.push_back({"sub-picture control sequence without its end command", "from byte " + number(at)});
      return std::nullopt;
    }
    const std::uint8_t command = unit[position++];
    if (command == kEndOfSequence) return sequence;
    const auto parameters = parameter_bytes(command, unit, position);
    if (!parameters) {
      findings.push_back({"unknown sub-picture command", hex_byte(command) + " at byte " + number(position - 1)});
      return std::nullopt;
    }
    // Has to come before the two parameter checks below, which read the bytes without testing for
    // the end of the unit.
    if (!has_range(unit, position, *parameters)) {
      findings.push_back({"sub-picture command parameters beyond the unit", hex_byte(command)});
      return std::nullopt;
    }
    if (command == kSetPixelDataAddresses) {
      for (std::size_t field = 0; field < kAddressBytes; field += 2) {
        const std::uint64_t address = *read_be(unit, position + field, 2);
        // Pixel data lies between the 4-byte unit header and the control sequence table, so the
        // first valid address is 4 and the last is table - 1.
        if (address < kUnitHeaderSize || address >= table)
          findings.push_back({"sub-picture pixel data address outside the pixel data", number(address)});
      }
    }
    if (command == kSetDisplayArea) {
      const Bytes area = unit.subspan(position, kDisplayAreaBytes);
      // Each three bytes hold two 12-bit values: 00 02 CF gives x1 = 0 and x2 = 0x2CF = 719. Equal
      // ends pass, being an area one pixel wide or high.
      const unsigned x1 = area[0] << 4 | area[1] >> 4, x2 = (area[1] & 0xF) << 8 | area[2];
      const unsigned y1 = area[3] << 4 | area[4] >> 4, y2 = (area[4] & 0xF) << 8 | area[5];
      if (x1 > x2 || y1 > y2)
        findings.push_back({"sub-picture display area is empty",
                            number(x1) + "-" + number(x2) + " x " + number(y1) + "-" + number(y2)});
    }
    sequence.commands.push_back(command);
    position += *parameters;
  }
}

}  // namespace

// An empty unit_ means that this payload has to begin a unit. With an SPU size of 3000, payloads
// of 2000 and 1000 bytes complete it; 2000 and 1200 give a finding, and the collected bytes are
// dropped.
SubpictureFollower::Result SubpictureFollower::feed(Bytes payload) {
  Result result;
  if (unit_.empty()) {
    const auto size = read_be(payload, 0, kSizeFieldSize);
    if (!size || *size < kUnitHeaderSize) {
      result.findings.push_back({"sub-picture unit without a valid SPU size", size ? number(*size) : "no size field"});
      // Nothing has been stored, so the next payload is again tried as the start of a unit.
      return result;
    }
    size_ = static_cast<std::size_t>(*size);
    result.unit_starts = true;
    result.unit_size = size_;
  }
  unit_.insert(unit_.end(), payload.begin(), payload.end());
  if (unit_.size() > size_) {
    result.findings.push_back({"sub-picture unit size disagrees with its packets",
                               "SPU size " + number(size_) + ", packets carry " + number(unit_.size())});
    unit_.clear();
  } else if (unit_.size() == size_) {
    // The bytes move out without a copy, and unit_ is left empty for the next unit.
    result.completed.swap(unit_);
    unit_.clear();
  }
  return result;
}

Findings check_subpicture_unit(Bytes unit) {
  Findings findings;
  if (unit.size() > kMaxSubpictureUnitSize)
    findings.push_back({"sub-picture unit larger than DVD-Video allows", number(unit.size()) + " bytes"});
  const auto table = read_be(unit, 2, 2);
  // The table has to lie behind the unit header and inside the unit, since the chain starts there
  // and pixel addresses are measured against it.
  if (!table || *table < kUnitHeaderSize || *table >= unit.size()) {
    findings.push_back({"sub-picture control sequence table outside the unit", table ? number(*table) : "none"});
    return findings;
  }
  std::optional<std::uint64_t> start, stop;
  std::set<std::size_t> visited;
  for (std::size_t at = static_cast<std::size_t>(*table);;) {
    visited.insert(at);
    const std::optional<Sequence> sequence = read_sequence(unit, at, static_cast<std::size_t>(*table), findings);
    if (!sequence) return findings;
    for (const std::uint8_t command : sequence->commands) {
      // Only the first start and the first stop in chain order count; each takes the delay of the
      // sequence that holds it.
      if ((command == kStartDisplay || command == kForcedStartDisplay) && !start) start = sequence->delay;
      if (command == kStopDisplay && !stop) stop = sequence->delay;
    }
    // The last sequence links to itself. This is tested before the visited set, which already
    // contains `at` and would make a proper end look like a loop.
    if (sequence->next == at) break;
    // A link may go backwards, but not before the table or to a sequence already read, so the walk
    // cannot run forever.
    if (sequence->next < *table || sequence->next >= unit.size() || visited.count(sequence->next) != 0) {
      findings.push_back({"sub-picture control sequence links outside the chain", "to byte " + number(sequence->next)});
      return findings;
    }
    at = sequence->next;
  }
  // Reached only when the whole chain was read. A missing stop is accepted; a stop at the same
  // delay as the start is not.
  if (!start) findings.push_back({"sub-picture unit never starts its display", ""});
  else if (stop && *stop <= *start)
    findings.push_back({"sub-picture display stops before it starts", "start " + number(*start) + ", stop " + number(*stop)});
  return findings;
}

}  // namespace ps_check
