#include "app/dvd_project_recorder.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/status_line.h"
#include "mux/dvd_video_conformance.h"

namespace {
constexpr const char* kProjectSuffix = "dvd.xml";

dvd_video_format video_format_of(const sequence_header_fields& fields) {
  return {fields.width, fields.height, fields.aspect_ratio_code == kAspectRatio16to9,
          fields.frame_rate_code != kFrameRate30000by1001};
}
}  // namespace

std::string dvd_project_path(const std::string& basename) { return basename + kProjectSuffix; }

dvd_project_recorder::dvd_project_recorder(std::string path, int chapter_minutes)
    : path_(std::move(path)), chapter_minutes_(chapter_minutes) {}

void dvd_project_recorder::set_audio(std::vector<dvd_audio_stream> audio) { audio_ = std::move(audio); }

void dvd_project_recorder::set_subpictures(std::vector<dvd_subpicture_stream> subpictures, std::string palette_path) {
  subpictures_ = std::move(subpictures);
  series_.palette_path = subpictures_.empty() ? std::string() : std::move(palette_path);
}

void dvd_project_recorder::group_written(const std::string& file, double pts, const sequence_header_fields& format) {
  const bool new_file = file != file_;
  if (new_file) begin_file(file, pts, format);
  marks_.group_at(pts - file_start_);
  series_.titlesets.back().titles.back().files.back().chapters = marks_.chapters();
  // The file before has ended; the new one is on disk from now on, so it is named at once.
  if (new_file) write();
}

void dvd_project_recorder::begin_file(const std::string& file, double pts, const sequence_header_fields& format) {
  // A titleset holds one video format: a file in another one opens a titleset (and a title) of
  // its own; one after a gap a new title.
  if (formats_.empty() || !same_dvd_video_format(formats_.back(), format)) {
    series_.titlesets.push_back({video_format_of(format), {}, {}, {}});
    series_.titlesets.back().titles.emplace_back();
    formats_.push_back(format);
  } else if (gap_) {
    series_.titlesets.back().titles.emplace_back();
  }
  gap_ = false;
  series_.titlesets.back().titles.back().files.push_back({file, {}});
  file_ = file;
  file_start_ = pts;
  marks_ = dvd_chapter_marks(chapter_minutes_);
}

void dvd_project_recorder::gap() { gap_ = true; }

void dvd_project_recorder::write() {
  if (series_.titlesets.empty()) return;
  for (dvd_titleset& set : series_.titlesets) {
    set.audio = audio_;
    set.subpictures = subpictures_;
  }
  if (write_dvd_project(path_.c_str(), series_) || failure_reported_) return;
  failure_reported_ = true;
  print_line("WARNING: cannot write DVD project file %s: %s", path_.c_str(), std::strerror(errno));
}
