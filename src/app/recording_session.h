#pragma once
// What every output loop does the same way: the section daemon request at the start and at the
// orderly end, the time limit, the progress display once per second, and what a fatal end still
// does once the stop request went out (the summary line, the start request).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/disk_space_watch.h"
#include "app/pid_probe.h"
#include "app/dvd_project_recorder.h"
#include "app/reception_tally.h"
#include "app/recording_summary.h"
#include "app/receiver_retry.h"
#include "app/status_file.h"
#include "app/stream_selection.h"
#include "base/run_settings.h"
#include "input/cstream.h"
#include "output/output_stream.h"
#include "output/recording_run.h"

class recording_session : public recording_run {
 public:
  // Notes the start time and sends the request that stops the section daemon; with "-retry" a
  // control interface that is not there yet is waited for as a receiver lost. From then on, a
  // fatal end sends the start request, and once something was written, prints the summary line
  // first.
  explicit recording_session(const loop_parameters& params);

  // Once per cycle: at a new second, sets the stop request past the time limit, writes the status
  // file, warns when the output's file system runs short of room, and unless quiet shows the
  // progress line: the elapsed time, every channel's status text, the bytes written and
  // with "-m" the time left (off a terminal: the first line, then every ten seconds). The first
  // line after the channels opened waits until they have received for a second.
  void tick(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown) override;

  // The orderly end: ends a progress line that is showing, destroys the channels in index order,
  // closes the files (removing one that nothing went into), prints the summary line, sends the
  // request that starts the section daemon again (whose failure is reported only), and ends the
  // process with the status of what was recorded (see recording_exit_status).
  [[noreturn]] void finish(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                           const std::vector<output_stream*>& files) override;

  // A stream was lost (message: the waiting operation's), the files have been ended in order.
  // Without "-retry": ends the recording with the first loss's message and status 1. With it:
  // closes the channels and the files, and returns when the next attempt to connect is due; a stop
  // meanwhile ends the recording in order, and the end of the minutes as without "-retry".
  void after_loss(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                  const std::vector<output_stream*>& files, const char* message) override;

  // Every stream delivers (again): the channels' rates begin here; after a gap, the stop request
  // goes to the section daemon once more and the gap's line is shown.
  void streams_deliver() override;

  // The program stream loop over TCP: a PID left out is looked at in the background, and once it
  // delivers it joins at the next file change (restart_at_file_change).
  void join_at_file_changes() { joins_at_file_changes_ = true; }

  // A left-out PID delivers again: its file ends the way files end at a change, the channels
  // and files close, the PID takes part again and the streams are opened anew (counted as a gap:
  // what the receiver sends meanwhile is not recorded).
  bool restart_at_file_change(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                              const std::vector<output_stream*>& files) override;
  bool restart_due() const override;

  // The channel of the i-th stream that takes part, as the loop parameters describe it.
  std::unique_ptr<CStream> open_channel(int index, stream_kind kind) const override;

  // -dvd: the group goes into the DVD project file.
  void group_written(double pts, const sequence_header_fields& format) override;

  int stream_count() const override { return static_cast<int>(selection_.places().size()); }
  int stream_place(int index) const override { return selection_.places()[static_cast<size_t>(index)]; }
  int pid_count() const override;

 private:
  void show_progress(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                     unsigned elapsed);
  // The "-status" report of now in the given state, the streams as the tally last saw them.
  status_report status_now(recording_state state) const;
  recording_summary summarize(bool to_standard_output) const;
  void note_stream_figures(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown);
  static void before_fatal_end();
  // "-retry": the stop request once the control interface answers, waiting as for a lost receiver.
  void stop_sectionsd_once_it_answers();
  // The stream at position failed to deliver while those before it did: past the grace it is left
  // out, with a warning (true then).
  bool leave_out_if_silent(int position);
  // The left-out PIDs whose looks saw them deliver take part again, each said in a line.
  void rejoin_delivering_pids();
  // Closes the channels and the files but standard output, which goes on after the gap.
  void close_for_gap(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                     const std::vector<output_stream*>& files, std::vector<output_stream*>& kept);
  std::vector<int> pids_taking_part() const;
  std::vector<int> silent_pids() const;

  const loop_parameters& params_;
  stream_selection selection_;
  time_t start_time_;
  receiver_retry retry_;
  time_t last_shown_ = 0;
  bool shown_any_ = false;
  bool rates_restart_ = true;  // the channels are new: their status intervals begin at the next tick
  std::chrono::steady_clock::time_point rates_since_{};
  reception_tally reception_;
  disk_space_watch disk_space_;
  bool connecting_ = true;                  // channels are being opened, nothing delivers yet
  bool stop_sent_while_waiting_ = false;    // the stop request went out during the current wait
  // What each stream delivered, as of the latest second: a fatal end in any thread reads it
  // while the channels may be going.
  mutable std::mutex figures_mutex_;
  std::vector<stream_summary> stream_figures_;
  std::optional<dvd_project_recorder> dvd_project_;  // -dvd into files; main thread only
  bool joins_at_file_changes_ = false;
  // One look per place left out; main thread only.
  struct left_out_look {
    int place;
    std::unique_ptr<pid_probe> probe;
  };
  std::vector<left_out_look> looks_;
};
