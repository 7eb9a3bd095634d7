#include "app/recording_session.h"

#include <cstdlib>

#include "app/receiver_control.h"
#include "app/signals.h"
#include "output/output_file.h"

namespace {
constexpr unsigned kLineKeptEvery = 10;  // seconds; other progress lines are redrawn in place
}

recording_session::recording_session(const loop_parameters& params)
    : params_(params), start_time_(std::time(nullptr)) {
  control_sectionsd(params_.host_name);
}

std::unique_ptr<CStream> recording_session::open_channel(int index, int32_t kind) const {
  return std::make_unique<CStream>(kind, params_.host_name, params_.pid_list[index], params_.stream_port,
                                   params_.udp_port + index, params_.log_input, params_.debug_output,
                                   realtime_read);
}

void recording_session::tick(const std::vector<std::unique_ptr<CStream>>& channels) {
  time_t now = std::time(nullptr);
  if (now == last_shown_) return;
  last_shown_ = now;
  unsigned elapsed = static_cast<unsigned>(now - start_time_);
  if (elapsed > static_cast<unsigned>(params_.max_seconds)) stop_requested.store(1);
  if (params_.quiet) return;
  std::fprintf(stderr, "%03d:%02d", elapsed / 60, elapsed % 60);
  char text[kStatusCapacity];
  for (const auto& channel : channels) {
    channel->status(text, sizeof text);
    std::fprintf(stderr, " %s", text);
  }
  std::fputs(elapsed % kLineKeptEvery == 0 ? "\n" : "\r", stderr);
}

void recording_session::finish(std::vector<std::unique_ptr<CStream>>& channels, const std::vector<FILE*>& files) {
  for (auto& channel : channels) channel.reset();
  for (FILE* file : files) close_output_file(file);
  control_sectionsd(params_.host_name);
  std::exit(0);
}
