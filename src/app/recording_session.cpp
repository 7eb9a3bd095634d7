#include "app/recording_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <string>

#include "base/fatal_error.h"
#include "app/disk_space_watch.h"
#include "app/progress_line.h"
#include "app/receiver_control.h"
#include "app/recording_summary.h"
#include "app/series_claim.h"
#include "app/status_file.h"
#include "base/signals.h"
#include "base/status_line.h"
#include "input/stream_connection.h"
#include "base/stream_loss.h"
#include "output/output_file.h"

namespace {
constexpr unsigned kLineKeptEvery = 10;  // seconds; other progress lines are redrawn in place
constexpr std::chrono::seconds kFirstRateInterval{1};

// "-m" was given: without it the limit is the default day, and no time left is shown.
bool has_time_limit(const loop_parameters& params) { return params.max_seconds != kDefaultMaxSeconds; }

// The one session of the process, for its fatal end.
recording_session* fatal_end_session = nullptr;

std::vector<int> pids_of(const loop_parameters& params, int count) {
  return std::vector<int>(params.pid_list, params.pid_list + count);
}

// A file that nothing went into is no part of the recording (a stop before the first pack).
void close_and_drop_if_empty(output_stream* file) {
  const bool standard_output = file->is_standard_output();
  const std::string name = file->name();
  close_output_file(file);  // written out and closed when it returns
  struct stat status;
  if (standard_output || stat(name.c_str(), &status) != 0 || status.st_size != 0) return;
  if (unlink(name.c_str()) == 0) note_output_file_removed(name);
}
}  // namespace

recording_session::recording_session(const loop_parameters& params)
    : params_(params),
      start_time_(std::time(nullptr)),
      retry_(params.retry_minutes, pids_of(params, stream_count()), start_time_, !params.quiet),
      reception_(params.pid_list, stream_count(), uses_udp_delivery(params.udp_port)) {
  // First of all: a second recorder into the same files touches nothing, not even the status file.
  claim_output_series(output_basename, output_extension);
  set_announcements(!params_.quiet);
  retry_after_loss(retry_.enabled());
  if (params_.status_path != nullptr) status_file::use(params_.status_path);
  // Before the receiver is touched: a file that cannot be written ends the run here.
  if (status_file::in_use()) status_file::start(start_time_, status_now(recording_state::starting));
  fatal_end_session = this;
  set_fatal_end_hook(before_fatal_end);
  control_sectionsd(params_.host_name);
}

void recording_session::before_fatal_end() {
  recording_session* session = fatal_end_session;
  if (session == nullptr) return;
  // Once something was handed to the output, a log must say what reached it before it says what
  // went wrong.
  const bool to_standard_output = std::strcmp(output_basename, "-") == 0 && output_files_opened() == 0;
  if (output_files_opened() > 0 || output_bytes_handed_over()) {
    print_summary_line(format_recording_summary(session->summarize(to_standard_output)).c_str());
  }
  start_sectionsd_before_fatal_end(session->params_.host_name);
}

std::unique_ptr<CStream> recording_session::open_channel(int index, int32_t kind) const {
  return std::make_unique<CStream>(kind, params_.host_name, params_.pid_list[index], params_.stream_port,
                                   params_.udp_port + index, params_.log_input, params_.debug_output,
                                   realtime_read);
}

void recording_session::tick(const std::vector<std::unique_ptr<CStream>>& channels) {
  if (rates_restart_) {
    for (const auto& channel : channels) channel->begin_status_interval();
    reception_.begin_rates(channels);
    rates_since_ = std::chrono::steady_clock::now();
    rates_restart_ = false;
  }
  const time_t now = std::time(nullptr);
  if (now == last_shown_) return;
  last_shown_ = now;
  note_stream_figures(channels);
  const unsigned elapsed = static_cast<unsigned>(now - start_time_);
  if (elapsed > static_cast<unsigned>(params_.max_seconds)) stop_requested.store(1);
  if (auto warning = disk_space_.check(latest_output_file_name(), output_bytes_written(),
                                       std::chrono::steady_clock::now())) {
    print_line("%s", warning->c_str());
  }
  if (status_file::in_use()) {
    reception_.look(channels);
    status_file::update(status_now(recording_state::recording));
  }
  if (!params_.quiet) show_progress(channels, elapsed);
}

status_report recording_session::status_now(recording_state state) const {
  status_report report;
  report.state = state;
  if (has_time_limit(params_)) report.time_limit = params_.max_seconds;
  report.file = latest_output_file_name();
  report.files = output_files_opened();
  report.bytes_written = output_bytes_written();
  report.gaps = retry_.enabled() ? retry_.gaps() : -1;
  report.streams = reception_.streams();
  return report;
}

void recording_session::show_progress(const std::vector<std::unique_ptr<CStream>>& channels, unsigned elapsed) {
  // The first line of newly opened channels waits for a whole second of their reception.
  if (std::chrono::steady_clock::now() - rates_since_ < kFirstRateInterval) return;
  // The first line is kept too: a log shows that the recording began, and at what rates, even when
  // opening the channels took past the first second.
  const bool kept = elapsed % kLineKeptEvery == 0 || !shown_any_;
  shown_any_ = true;
  // Off a terminal only the kept lines are shown; the others are not even formed, so that each
  // kept line's rates cover the ten seconds since the previous one.
  if (!kept && !status_line_redraws()) return;
  std::vector<std::string> texts;
  char text[kStatusCapacity];
  for (const auto& channel : channels) {
    channel->status(text, sizeof text);
    texts.emplace_back(text);
  }
  const int seconds_left = has_time_limit(params_) ? params_.max_seconds - static_cast<int>(elapsed) : kNoTimeLimit;
  show_status_line(format_progress_line(elapsed, texts, output_bytes_written(), seconds_left).c_str(), kept);
}

void recording_session::note_stream_figures(const std::vector<std::unique_ptr<CStream>>& channels) {
  // Over the whole run, as the status file counts: what the connections before a -retry gap
  // received, and what the open ones have received.
  std::vector<stream_summary> figures = reception_.earlier();
  const bool udp = uses_udp_delivery(params_.udp_port);
  for (size_t i = 0; i < channels.size() && i < figures.size(); ++i) {
    const stream_summary open = summarize_stream(*channels[i], params_.pid_list[i], udp);
    figures[i].stream_id = open.stream_id;
    figures[i].bytes_received += open.bytes_received;
    if (udp) figures[i].datagrams_lost += open.datagrams_lost;
  }
  // Formed before the lock: the lock is never held while waiting for anything else.
  std::lock_guard lock(figures_mutex_);
  stream_figures_.swap(figures);
}

recording_summary recording_session::summarize(bool to_standard_output) const {
  recording_summary summary;
  summary.seconds = static_cast<unsigned>(std::time(nullptr) - start_time_);
  summary.to_standard_output = to_standard_output;
  summary.files = output_files_opened();
  summary.bytes_written = output_bytes_written();
  summary.gaps = retry_.enabled() ? retry_.gaps() : -1;
  std::lock_guard lock(figures_mutex_);
  summary.streams = stream_figures_;
  return summary;
}

void recording_session::finish(std::vector<std::unique_ptr<CStream>>& channels,
                               const std::vector<output_stream*>& files) {
  end_status_line();
  retry_.recording_ends();
  if (!channels.empty()) {
    note_stream_figures(channels);
    // The status file's end counts what the summary line shows, although the readers still receive.
    reception_.close(summarize(false).streams);
  }
  const bool to_standard_output =
      std::any_of(files.begin(), files.end(), [](const output_stream* f) { return f->is_standard_output(); });
  for (auto& channel : channels) channel.reset();
  for (output_stream* file : files) close_and_drop_if_empty(file);
  // The files are complete and closed: the summary counts what they hold.
  print_summary_line(format_recording_summary(summarize(to_standard_output)).c_str());
  set_fatal_end_hook(nullptr);  // the summary is out, and the start request follows
  control_sectionsd(params_.host_name);
  if (status_file::in_use()) {
    status_report ended = status_now(recording_state::ended);
    ended.exit_status = 0;
    status_file::update(ended);
  }
  std::exit(0);
}

void recording_session::after_loss(std::vector<std::unique_ptr<CStream>>& channels,
                                   const std::vector<output_stream*>& files, const char* message) {
  // The first loss of the run (or of the attempt) is the one reported.
  const char* first = first_stream_loss();
  if (first == nullptr) first = message;
  if (!channels.empty()) note_stream_figures(channels);
  if (!retry_.enabled()) {
    adopt_first_loss_context();
    fatal_error(first);  // the files are flushed on the way out
  }
  adopt_first_loss_context();
  failed_attempt failure{first, fatal_context_of_this_thread(), connecting_ ? static_cast<int>(channels.size()) : 0};
  clear_fatal_context();
  // The recording's progress line ends at the loss; a failed attempt leaves the wait line being
  // redrawn.
  if (!retry_.waiting()) end_status_line();
  reception_.close(channels);
  channels.clear();
  std::vector<output_stream*> kept;  // standard output goes on after the gap
  for (output_stream* file : files) {
    if (file != nullptr && file->is_standard_output()) {
      kept.push_back(file);
    } else if (file != nullptr) {
      close_output_file(file);
    }
  }
  connecting_ = true;
  if (status_file::in_use()) status_file::update(status_now(recording_state::waiting_for_receiver));
  switch (retry_.wait_for_attempt(failure, start_time_ + params_.max_seconds)) {
    case retry_step::attempt:
      // What the next attempt finds is its own: its failure is reported, not the gap's first.
      clear_stream_loss();
      return;
    case retry_step::stop:
      recording_session::finish(channels, kept);  // never returns
    case retry_step::give_up:
      retry_.recording_ends();
      set_fatal_context("%s", retry_.lost_context().c_str());
      fatal_error(retry_.lost_message().c_str());
  }
}

void recording_session::streams_deliver() {
  rates_restart_ = true;  // new channels: their first rates begin with the recording
  connecting_ = false;
  if (!retry_.waiting()) return;
  clear_stream_loss();
  set_fatal_context("%s", "");  // what was said about the lost stream no longer holds
  stop_sectionsd_again(params_.host_name);
  retry_.recording_again();
}
