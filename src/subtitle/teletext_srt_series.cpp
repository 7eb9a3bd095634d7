/*
 * Sorts ended cues into one SRT file per page of the current media file. The list of pages lives
 * as long as the series and grows as pages join, while stem, origin and open files belong to one
 * media file. A file takes its name and origin when it is made, so begin_file has to come before
 * write.
 */
#include "subtitle/teletext_srt_series.h"

#include <algorithm>
#include <utility>

#include "subtitle/srt_time.h"

teletext_srt_series::teletext_srt_series(std::vector<subtitle_track> known, std::string joining_language)
    : tracks_(std::move(known)), joining_language_(std::move(joining_language)) {}

void teletext_srt_series::begin_file(std::string stem, double origin) {
  close_files();
  stem_ = std::move(stem);
  origin_ = origin;
}

void teletext_srt_series::write(const std::vector<teletext_cue>& cues) {
  for (const teletext_cue& cue : cues) {
    // Time stamps that went back can end a cue before it began: it shows nothing.
    if (srt_ticks(cue.end, origin_) <= srt_ticks(cue.start, origin_)) continue;
    file_for(cue.page).write(cue);
  }
}

void teletext_srt_series::change_file(teletext_decoder& decoder, double pts, std::string next_stem,
                                      double next_origin) {
  // The order matters: the first halves of the cut cues must be written before begin_file closes
  // their files and moves the origin. The second halves are still showing and come out of a later
  // take_cues.
  decoder.cut(pts);
  write(decoder.take_cues());
  begin_file(std::move(next_stem), next_origin);
}

void teletext_srt_series::end(teletext_decoder& decoder, double pts) {
  decoder.finish(pts);
  write(decoder.take_cues());
  close_files();
}

srt_cue_file& teletext_srt_series::file_for(int page) {
  if (const auto it = files_.find(page); it != files_.end()) return *it->second;
  const auto known = [page](const subtitle_track& t) { return t.page == page; };
  if (std::none_of(tracks_.begin(), tracks_.end(), known)) tracks_.push_back({page, joining_language_});
  // Named among all pages known now: a page that joins later never takes a name already given.
  const std::vector<std::string> names = srt_file_names(stem_, tracks_);
  // The page was added above if it was missing, so the search finds it.
  const size_t index = static_cast<size_t>(std::find_if(tracks_.begin(), tracks_.end(), known) - tracks_.begin());
  return *files_.emplace(page, std::make_unique<srt_cue_file>(names[index], origin_)).first->second;
}

void teletext_srt_series::close_files() {
  for (auto& [page, file] : files_) file->close();
  files_.clear();
}
