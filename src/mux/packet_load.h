#pragma once
// What one PES packet puts into its stream's decoder buffer (ISO/IEC 13818-1 2.5.2): its payload
// bytes, which access unit each share belongs to and when that unit leaves the buffer (its
// decoding time), and how many bytes of the packet's last unit are still to come after it.
#include <cstdint>

struct unit_share {
  double leaves = 0;  // the unit's decoding time, 90 kHz ticks on the recording's time line
  int32_t bytes = 0;
};

struct packet_load {
  static constexpr int kMaxShares = 8;

  unit_share shares[kMaxShares];
  int count = 0;
  int32_t payload = 0;       // every byte that enters the buffer
  int32_t rest_of_unit = 0;  // bytes of the last unit that follow in later packets
  bool has_due = false;
  double due = 0;  // the earliest decoding time of a unit that has bytes in the packet

  // Every pack clears its load: the shares past `count` are never read, so they are left as they are.
  void clear() {
    count = 0;
    payload = 0;
    rest_of_unit = 0;
    has_due = false;
    due = 0;
  }
  // Bytes leaving at `leaves`; begins: the earliest decoding time among the units they belong to
  // (where bytes of several units are given as one share that leaves with the last of them).
  // Decoding times never go back within a stream: a share that would is held to the one before,
  // and shares beyond the capacity join the last one, both of which keep bytes in the buffer
  // longer, never shorter, than they stay.
  void add(double leaves, int32_t bytes) { add(leaves, bytes, leaves); }
  void add(double leaves, int32_t bytes, double begins) {
    if (bytes <= 0) return;
    payload += bytes;
    if (!has_due || begins < due) due = begins;
    has_due = true;
    if (count > 0 && leaves <= shares[count - 1].leaves) {
      shares[count - 1].bytes += bytes;
      return;
    }
    if (count == kMaxShares) {
      shares[count - 1].leaves = leaves;
      shares[count - 1].bytes += bytes;
      return;
    }
    shares[count++] = {leaves, bytes};
  }
  double last_leaves() const { return count > 0 ? shares[count - 1].leaves : 0; }
};
