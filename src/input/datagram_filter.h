#pragma once
// Which of the datagrams from the receiver's address are the stream's. The receiver sends each
// stream from one port and numbers its datagrams; another program on that host may send to the
// same port. The stream's port is the first whose datagrams continue each other: one numbered
// after another from the same port, within the sequencer's window. Until then the datagrams of
// each port wait (the last kWindow of each), so the stream's first ones are written too.
// Datagrams from any other port are not the stream's: they are dropped and not counted as lost.
// The stream's datagrams go through the sequencer (order, copies, losses, a numbering that
// begins anew).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/datagram_sequencer.h"

class datagram_filter {
 public:
  // True: the payload is the stream's next bytes, write it now. False: it waits (the filter or
  // the sequencer keeps a copy) or is dropped.
  bool accept(uint16_t port, uint32_t sequence, const uint8_t* payload, int32_t length);

  // As the sequencer's: the next waiting datagram to write, once written, quiet.
  const std::vector<uint8_t>* ready() { return sequencer_.ready(); }
  void taken() { sequencer_.taken(); }
  bool give_up_gap() { return sequencer_.give_up_gap(); }
  int64_t lost() const { return sequencer_.lost(); }
  // The port the stream comes from, once known.
  std::optional<uint16_t> stream_port() const { return port_; }

 private:
  struct early_datagram {
    uint32_t sequence;
    std::vector<uint8_t> payload;
  };
  struct early_port {
    bool used = false;
    uint16_t port = 0;
    std::vector<early_datagram> datagrams;  // in arrival order, at most kWindow
  };
  static constexpr int kWaitingPorts = 4;

  early_port& place_for(uint16_t port);
  bool to_sequencer(uint32_t sequence, const uint8_t* payload, int32_t length);
  // The port's datagrams begin the stream: the lowest-numbered first.
  void lock_onto(early_port& early);

  std::array<early_port, kWaitingPorts> waiting_{};
  int next_reused_ = 0;  // with every place taken, the ports take turns
  std::optional<uint16_t> port_;
  datagram_sequencer sequencer_;
};
