#include "app/recording_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <string>

#include "base/fatal_error.h"
#include "index/header_fields.h"
#include "index/stream_ids.h"
#include "app/disk_space_watch.h"
#include "app/progress_line.h"
#include "app/receiver_control.h"
#include "app/recording_exit_status.h"
#include "app/recording_summary.h"
#include "app/series_claim.h"
#include "app/status_file.h"
#include "base/signals.h"
#include "base/status_line.h"
#include "input/stream_connection.h"
#include "mux/subpicture_packer.h"
#include "base/stream_loss.h"
#include "output/output_file.h"

namespace {
constexpr unsigned kLineKeptEvery = 10;  // seconds; other progress lines are redrawn in place
constexpr std::chrono::seconds kFirstRateInterval{1};

// "-m" was given: without it the limit is the default day, and no time left is shown.
bool has_time_limit(const loop_parameters& params) { return params.max_seconds != kDefaultMaxSeconds; }

// Before any channel is open there is no stream to show.
class no_streams_shown : public shown_streams {
 public:
  uint8_t stream_id(size_t) const override { return 0; }
  double drift(size_t) const override { return 0; }
};

// The one session of the process, for its fatal end.
recording_session* fatal_end_session = nullptr;

int pid_count_of(const loop_parameters& params) { return params.pid_count < kMaxStreams ? params.pid_count : kMaxStreams; }

// -dvd into a series of files: a project for it; a pipe or a pair of looping files has none.
bool keeps_dvd_project(const loop_parameters& params) {
  return params.dvd_video && std::strcmp(output_basename, "-") != 0 && !loop_files;
}

// The audio streams of the channels for the project: the format the stream id tells, the
// language the command line gave for the PID at that channel's place.
std::vector<dvd_audio_stream> dvd_audio_of(const std::vector<std::unique_ptr<CStream>>& channels,
                                           const loop_parameters& params, const std::vector<int>& places) {
  std::vector<dvd_audio_stream> audio;
  for (size_t i = 1; i < channels.size(); ++i) {
    if (!is_audio_coding(channels[i]->coding())) continue;  // teletext goes beside the files
    const bool ac3 = channels[i]->coding() == stream_coding::ac3;
    const auto place = static_cast<size_t>(places[i]);
    audio.push_back({ac3 ? dvd_audio_format::ac3 : dvd_audio_format::mp2, std::string(params.pid_language[place].two_letter)});
  }
  return audio;
}

// The sub-picture streams (DVB subtitles), numbered in PID order as the multiplexer numbers them.
std::vector<dvd_subpicture_stream> dvd_subpictures_of(const std::vector<std::unique_ptr<CStream>>& channels,
                                                      const loop_parameters& params, const std::vector<int>& places) {
  std::vector<dvd_subpicture_stream> subpictures;
  for (size_t i = 1; i < channels.size(); ++i) {
    if (channels[i]->coding() != stream_coding::dvb_subtitles) continue;
    subpictures.push_back({std::string(params.pid_language[static_cast<size_t>(places[i])].two_letter)});
  }
  return subpictures;
}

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
      selection_(pid_count_of(params)),
      start_time_(std::time(nullptr)),
      retry_(params.retry_minutes, pids_of(params, pid_count_of(params)), start_time_, !params.quiet),
      reception_(params.pid_list, params.pid_language, pid_count_of(params), uses_udp_delivery(params.udp_port)) {
  // First of all: a second recorder into the same files touches nothing, not even the status file.
  claim_output_series(output_basename, output_extension);
  set_announcements(!params_.quiet);
  retry_after_loss(retry_.enabled());
  if (params_.status_path != nullptr) status_file::use(params_.status_path);
  if (keeps_dvd_project(params_)) {
    status_file::learn_file_mode();
    dvd_project_.emplace(dvd_project_path(output_basename), params_.chapter_minutes);
  }
  // Before the receiver is touched: a file that cannot be written ends the run here.
  if (status_file::in_use()) status_file::start(start_time_, status_now(recording_state::starting));
  fatal_end_session = this;
  set_fatal_end_hook(before_fatal_end);
  if (retry_.enabled()) {
    stop_sectionsd_once_it_answers();
  } else {
    control_sectionsd(params_.host_name);
  }
}

void recording_session::stop_sectionsd_once_it_answers() {
  std::vector<std::unique_ptr<CStream>> none;  // no channel is open yet
  const no_streams_shown shown;
  for (;;) {
    const char* message = nullptr;
    switch (try_stopping_sectionsd(params_.host_name, &message)) {
      case control_answer::sent:
        stop_sent_while_waiting_ = retry_.waiting();
        return;
      case control_answer::stopped:
        recording_session::finish(none, shown, {});
      case control_answer::failed:
        break;
    }
    const failed_attempt failure{message, fatal_context_of_this_thread(), 0};
    clear_fatal_context();
    if (status_file::in_use()) status_file::update(status_now(recording_state::waiting_for_receiver));
    switch (retry_.wait_for_attempt(failure, start_time_ + params_.max_seconds)) {
      case retry_step::attempt:
        break;
      case retry_step::stop:
        recording_session::finish(none, shown, {});
      case retry_step::give_up:
        retry_.recording_ends();
        set_fatal_context("%s", retry_.lost_context().c_str());
        fatal_error(retry_.lost_message().c_str());
    }
  }
}

int recording_session::pid_count() const { return pid_count_of(params_); }

std::vector<int> recording_session::pids_taking_part() const {
  std::vector<int> pids;
  for (const int place : selection_.places()) pids.push_back(params_.pid_list[place]);
  return pids;
}

std::vector<int> recording_session::silent_pids() const {
  std::vector<int> pids;
  for (const int place : selection_.left_out()) pids.push_back(params_.pid_list[place]);
  return pids;
}

bool recording_session::leave_out_if_silent(int position) {
  if (!selection_.leave_out_when_silent(position, wait_clock::now())) return false;
  const int place = selection_.left_out().back();
  end_status_line();
  print_line("WARNING: PID 0x%x (stream %d) delivered nothing for %d s: recording without it",
             params_.pid_list[place], place,
             static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kSilentPidGrace).count()));
  retry_.take_part(pids_taking_part());
  reception_.take_part(selection_.places());
  if (joins_at_file_changes_) {
    looks_.push_back({place, std::make_unique<pid_probe>(params_.host_name, params_.stream_port, params_.pid_list[place])});
  }
  return true;
}

void recording_session::rejoin_delivering_pids() {
  for (auto look = looks_.begin(); look != looks_.end();) {
    if (!look->probe->delivers()) {
      ++look;
      continue;
    }
    end_status_line();
    print_line("PID 0x%x (stream %d) delivers again: it joins with file %d", params_.pid_list[look->place],
               look->place, output_files_opened() + 1);
    selection_.rejoin(look->place);
    look = looks_.erase(look);  // its thread ended with the look that saw the bytes
  }
}

bool recording_session::restart_due() const {
  return std::any_of(looks_.begin(), looks_.end(), [](const left_out_look& look) { return look.probe->delivers(); });
}

bool recording_session::restart_at_file_change(std::vector<std::unique_ptr<CStream>>& channels,
                                               const shown_streams& shown,
                                               const std::vector<output_stream*>& files) {
  if (!restart_due()) return false;
  // The figures and tallies are of the streams as they were: a PID that joins changes the places.
  note_stream_figures(channels, shown);
  if (dvd_project_) {
    dvd_project_->write();
    dvd_project_->gap();
  }
  std::vector<output_stream*> kept;
  close_for_gap(channels, shown, files, kept);
  rejoin_delivering_pids();
  retry_.take_part(pids_taking_part());
  reception_.take_part(selection_.places());
  retry_.count_restart();
  connecting_ = true;
  return true;
}

void recording_session::close_for_gap(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                                      const std::vector<output_stream*>& files, std::vector<output_stream*>& kept) {
  reception_.close(channels, shown);
  channels.clear();
  for (output_stream* file : files) {
    if (file != nullptr && file->is_standard_output()) {
      kept.push_back(file);
    } else if (file != nullptr) {
      close_output_file(file);
    }
  }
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

std::unique_ptr<CStream> recording_session::open_channel(int index, stream_kind kind) const {
  // A PID keeps its own UDP port whatever streams were left out before it.
  const int place = stream_place(index);
  return std::make_unique<CStream>(kind, params_.host_name, params_.pid_list[place], params_.stream_port,
                                   params_.udp_port + place, params_.log_input, params_.debug_output,
                                   realtime_read);
}

void recording_session::tick(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown) {
  if (rates_restart_) {
    for (const auto& channel : channels) channel->begin_status_interval();
    reception_.begin_rates(channels);
    if (dvd_project_) {
      dvd_project_->set_audio(dvd_audio_of(channels, params_, selection_.places()));
      dvd_project_->set_subpictures(dvd_subpictures_of(channels, params_, selection_.places()),
                                    subpicture_palette_path(output_basename));
    }
    rates_since_ = std::chrono::steady_clock::now();
    rates_restart_ = false;
  }
  const time_t now = std::time(nullptr);
  if (now == last_shown_) return;
  last_shown_ = now;
  note_stream_figures(channels, shown);
  const unsigned elapsed = static_cast<unsigned>(now - start_time_);
  if (elapsed > static_cast<unsigned>(params_.max_seconds)) stop_requested.store(1);
  if (auto warning = disk_space_.check(latest_output_file_name(), output_bytes_written(),
                                       std::chrono::steady_clock::now())) {
    print_line("%s", warning->c_str());
  }
  if (status_file::in_use()) {
    reception_.look(channels, shown);
    status_file::update(status_now(recording_state::recording));
  }
  if (!params_.quiet) show_progress(channels, shown, elapsed);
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
  report.silent_pids = silent_pids();
  return report;
}

void recording_session::show_progress(const std::vector<std::unique_ptr<CStream>>& channels,
                                      const shown_streams& shown, unsigned elapsed) {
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
  for (size_t i = 0; i < channels.size(); ++i) {
    channels[i]->status(text, sizeof text, shown.drift(i));
    texts.emplace_back(text);
  }
  const int seconds_left = has_time_limit(params_) ? params_.max_seconds - static_cast<int>(elapsed) : kNoTimeLimit;
  show_status_line(format_progress_line(elapsed, texts, output_bytes_written(), seconds_left).c_str(), kept);
}

void recording_session::note_stream_figures(const std::vector<std::unique_ptr<CStream>>& channels,
                                            const shown_streams& shown) {
  // Over the whole run, as the status file counts: what the connections before a -retry gap
  // received, and what the open ones have received; for every PID that takes part.
  const std::vector<stream_summary> earlier = reception_.earlier();
  std::vector<stream_summary> figures;
  const bool udp = uses_udp_delivery(params_.udp_port);
  for (size_t i = 0; i < static_cast<size_t>(stream_count()); ++i) {
    const auto place = static_cast<size_t>(stream_place(static_cast<int>(i)));
    if (place >= earlier.size()) continue;
    stream_summary& figure = figures.emplace_back(earlier[place]);
    figure.language = params_.pid_language[place].three_letter;
    if (i >= channels.size()) continue;
    const stream_summary open = summarize_stream(*channels[i], shown.stream_id(i), params_.pid_list[place], udp);
    figure.stream_id = open.stream_id;
    figure.bytes_received += open.bytes_received;
    if (udp) figure.datagrams_lost += open.datagrams_lost;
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
  summary.silent_pids = silent_pids();
  std::lock_guard lock(figures_mutex_);
  summary.streams = stream_figures_;
  return summary;
}

void recording_session::finish(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                               const std::vector<output_stream*>& files) {
  end_status_line();
  retry_.recording_ends();
  if (!channels.empty()) {
    note_stream_figures(channels, shown);
    // The status file's end counts what the summary line shows, although the readers still receive.
    reception_.close(summarize(false).streams);
  }
  const bool to_standard_output =
      std::any_of(files.begin(), files.end(), [](const output_stream* f) { return f->is_standard_output(); });
  for (auto& channel : channels) channel.reset();
  for (output_stream* file : files) close_and_drop_if_empty(file);
  if (dvd_project_) dvd_project_->write();
  // The files are complete and closed: the summary counts what they hold.
  const recording_summary summary = summarize(to_standard_output);
  print_summary_line(format_recording_summary(summary).c_str());
  recording_outcome outcome;
  outcome.written = summary.bytes_written > 0;
  outcome.user_stop = user_stop_requested.load() != 0;
  // A PID that joined later is in the files; only one left out for the whole run makes status 2.
  outcome.pid_left_out = selection_.left_out_for_good();
  const int status = recording_exit_status(outcome);
  if (status == kStatusFailed) {
    // A timer's run that recorded nothing must not pass for a success.
    if (retry_.gaps() > 0 && !retry_.lost_message().empty()) {
      print_line("nothing recorded: the receiver did not deliver (%s)", retry_.lost_message().c_str());
    } else {
      print_line("nothing recorded");
    }
  }
  set_fatal_end_hook(nullptr);  // the summary is out, and the start request follows
  // A stop before the control interface answered has nothing to undo.
  if (sectionsd_stopped.load()) control_sectionsd(params_.host_name);
  if (status_file::in_use()) {
    status_report ended = status_now(recording_state::ended);
    ended.exit_status = status;
    status_file::update(ended);
  }
  std::exit(status);
}

void recording_session::after_loss(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                                   const std::vector<output_stream*>& files, const char* message) {
  // The first loss of the run (or of the attempt) is the one reported.
  const char* first = first_stream_loss();
  if (first == nullptr) first = message;
  if (!channels.empty()) note_stream_figures(channels, shown);
  if (dvd_project_) dvd_project_->write();  // the file the loss ended is on disk, with or without a retry
  if (connecting_ && stop_requested.load()) {
    // A stop while the receiver was awaited: an orderly end, whatever the wait's message.
    std::vector<output_stream*> open;
    for (output_stream* file : files) {
      if (file != nullptr) open.push_back(file);
    }
    recording_session::finish(channels, shown, open);
  }
  if (!retry_.enabled()) {
    adopt_first_loss_context();
    fatal_error(first);  // the files are flushed on the way out
  }
  adopt_first_loss_context();
  if (dvd_project_) dvd_project_->gap();
  failed_attempt failure{first, fatal_context_of_this_thread(), connecting_ ? static_cast<int>(channels.size()) : 0};
  clear_fatal_context();
  if (connecting_ && leave_out_if_silent(failure.delivering)) failure.name_failing = false;
  // The recording's progress line ends at the loss; a failed attempt leaves the wait line being
  // redrawn.
  if (!retry_.waiting()) end_status_line();
  std::vector<output_stream*> kept;
  close_for_gap(channels, shown, files, kept);
  connecting_ = true;
  if (status_file::in_use()) status_file::update(status_now(recording_state::waiting_for_receiver));
  switch (retry_.wait_for_attempt(failure, start_time_ + params_.max_seconds)) {
    case retry_step::attempt:
      // What the next attempt finds is its own: its failure is reported, not the gap's first.
      clear_stream_loss();
      return;
    case retry_step::stop:
      recording_session::finish(channels, shown, kept);  // never returns
    case retry_step::give_up:
      retry_.recording_ends();
      set_fatal_context("%s", retry_.lost_context().c_str());
      fatal_error(retry_.lost_message().c_str());
  }
}

void recording_session::group_written(double pts, const sequence_header_fields& format) {
  if (dvd_project_) dvd_project_->group_written(latest_output_file_name(), pts / kTicksPerSecond, format);
}

void recording_session::streams_deliver() {
  rates_restart_ = true;  // new channels: their first rates begin with the recording
  connecting_ = false;
  if (!retry_.waiting()) return;
  clear_stream_loss();
  set_fatal_context("%s", "");  // what was said about the lost stream no longer holds
  // A stop request sent when the control interface first answered in this wait still holds.
  if (!stop_sent_while_waiting_) stop_sectionsd_again(params_.host_name);
  stop_sent_while_waiting_ = false;
  retry_.recording_again();
}
