#include "app/recording_session.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/fatal_error.h"
#include "app/disk_space_watch.h"
#include "app/progress_line.h"
#include "app/receiver_control.h"
#include "app/recording_summary.h"
#include "app/status_file.h"
#include "base/signals.h"
#include "base/status_line.h"
#include "input/stream_connection.h"
#include "input/stream_loss.h"
#include "output/output_file.h"

namespace {
constexpr unsigned kLineKeptEvery = 10;  // seconds; other progress lines are redrawn in place
constexpr std::chrono::seconds kFirstRateInterval{1};

// "-m" was given: without it the limit is the default day, and no time left is shown.
bool has_time_limit(const loop_parameters& params) { return params.max_seconds != kDefaultMaxSeconds; }
}

recording_session::recording_session(const loop_parameters& params)
    : params_(params),
      retry_(params.retry_minutes),
      start_time_(std::time(nullptr)),
      reception_(params.pid_list, stream_count(), uses_udp_delivery(params.udp_port)) {
  set_announcements(!params_.quiet);
  retry_after_loss(retry_.enabled());
  if (params_.status_path != nullptr) status_file::use(params_.status_path);
  // Before the receiver is touched: a file that cannot be written ends the run here.
  if (status_file::in_use()) status_file::start(start_time_, status_now(recording_state::starting));
  control_sectionsd(params_.host_name);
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

recording_summary recording_session::summarize(const std::vector<std::unique_ptr<CStream>>& channels,
                                               const std::vector<output_stream*>& files) const {
  recording_summary summary;
  summary.seconds = static_cast<unsigned>(std::time(nullptr) - start_time_);
  summary.to_standard_output =
      std::any_of(files.begin(), files.end(), [](const output_stream* f) { return f->is_standard_output(); });
  summary.files = output_files_opened();
  summary.bytes_written = output_bytes_written();
  summary.gaps = retry_.enabled() ? retry_.gaps() : -1;
  const bool udp = uses_udp_delivery(params_.udp_port);
  for (size_t i = 0; i < channels.size(); ++i) {
    summary.streams.push_back(summarize_stream(*channels[i], params_.pid_list[i], udp));
  }
  return summary;
}

void recording_session::finish(std::vector<std::unique_ptr<CStream>>& channels,
                               const std::vector<output_stream*>& files) {
  end_status_line();
  const recording_summary summary = summarize(channels, files);
  reception_.close(channels);
  for (auto& channel : channels) channel.reset();
  for (output_stream* file : files) close_output_file(file);
  // The files are complete and closed: the summary counts what they hold.
  print_summary_line(format_recording_summary(summary).c_str());
  control_sectionsd(params_.host_name);
  if (status_file::in_use()) {
    status_report ended = status_now(recording_state::ended);
    ended.exit_status = 0;
    status_file::update(ended);
  }
  std::exit(0);
}

void recording_session::after_loss(std::vector<std::unique_ptr<CStream>>& channels,
                                   const std::vector<output_stream*>& files,
                                   const char* message) {
  // The first loss of the run (or of the gap) is the one reported.
  const char* first = first_stream_loss();
  if (first == nullptr) first = message;
  if (!retry_.enabled()) {
    adopt_first_loss_context();
    fatal_error(first);  // the files are flushed on the way out
  }
  end_status_line();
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
  if (status_file::in_use()) status_file::update(status_now(recording_state::waiting_for_receiver));
  switch (retry_.wait_for_attempt(first, start_time_ + params_.max_seconds)) {
    case retry_step::attempt:
      return;
    case retry_step::stop:
      finish(channels, kept);
    case retry_step::give_up:
      adopt_first_loss_context();
      fatal_error(retry_.lost_message().c_str());
  }
}

void recording_session::streams_deliver() {
  rates_restart_ = true;  // new channels: their first rates begin with the recording
  if (!retry_.enabled() || first_stream_loss() == nullptr) return;
  clear_stream_loss();
  set_fatal_context("%s", "");  // what was said about the lost stream no longer holds
  stop_sectionsd_again(params_.host_name);
  retry_.recording_again();
}
