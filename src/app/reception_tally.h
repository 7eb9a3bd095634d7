#pragma once
// What each stream has received over the whole run, across the connections that "-retry" makes
// anew, and its rate since the last look: the figures of "-status".
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/recording_summary.h"
#include "app/status_file.h"

class CStream;

class reception_tally {
 public:
  reception_tally(const int* pids, int count, bool udp);

  // New channels: their rates count from now, not from what the receiver sent on connecting.
  void begin_rates(const std::vector<std::unique_ptr<CStream>>& channels);
  // Takes each channel's counts; the rates cover the time since the last look.
  void look(const std::vector<std::unique_ptr<CStream>>& channels);
  // The channels are about to go: their counts become part of the run's.
  void close(const std::vector<std::unique_ptr<CStream>>& channels);
  // The same at the orderly end, with the run's counts the summary line shows, so that both agree
  // although the readers may have received a little more since.
  void close(const std::vector<stream_summary>& final_counts);

  // Per stream, what the connections closed so far received: the summary line adds the open
  // ones' counts to it.
  std::vector<stream_summary> earlier() const;

  std::vector<stream_status> streams() const;

 private:
  // The counts of the connections that close join the run's; the rates go to 0.
  void fold();

  struct tally {
    int pid = 0;
    int stream_id = 0;
    int64_t bytes_before = 0;  // received over connections that were closed
    int64_t lost_before = 0;
    int64_t bytes_now = 0;     // over the connection open now
    int64_t lost_now = 0;
    int64_t bytes_at_look = 0;  // bytes_now at the last look, where the rate begins
    int kbit_per_second = 0;
  };
  std::vector<tally> tallies_;
  bool udp_;
  std::chrono::steady_clock::time_point looked_at_{};
};
