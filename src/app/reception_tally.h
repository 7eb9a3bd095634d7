#pragma once
// What each stream has received over the whole run, across the connections that "-retry" makes
// anew, and its rate since the last look: the figures of "-status".
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/recording_summary.h"
#include "app/status_file.h"
#include "base/language_code.h"
#include "output/shown_streams.h"

class CStream;

class reception_tally {
 public:
  // languages: of each PID, from the command line.
  reception_tally(const int* pids, const language_code* languages, int count, bool udp);

  // The command-line places of the channels from now on, in channel order (all of them at first).
  void take_part(const std::vector<int>& places) { places_ = places; }

  // New channels: their rates count from now, not from what the receiver sent on connecting.
  void begin_rates(const std::vector<std::unique_ptr<CStream>>& channels);
  // Takes each channel's counts; the rates cover the time since the last look.
  // shown: the ids the streams are written as.
  void look(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown);
  // The channels are about to go: their counts become part of the run's.
  void close(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown);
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
    std::string_view language;
    int stream_id = 0;
    int64_t bytes_before = 0;  // received over connections that were closed
    int64_t lost_before = 0;
    int64_t bytes_now = 0;     // over the connection open now
    int64_t lost_now = 0;
    int64_t bytes_at_look = 0;  // bytes_now at the last look, where the rate begins
    int kbit_per_second = 0;
  };
  // The tally of channel i.
  tally* of_channel(size_t i);

  std::vector<tally> tallies_;
  std::vector<int> places_;
  bool udp_;
  std::chrono::steady_clock::time_point looked_at_{};
};
