/*
 * Builds each name from the stem, a page number where needed, the language and the extension.
 */
#include "subtitle/srt_file_names.h"

#include <algorithm>

namespace {
constexpr char kExtension[] = ".srt";

bool shares_language(const std::vector<subtitle_track>& tracks, const subtitle_track& track) {
  // The count includes the track itself, hence more than 1. Tracks without a language match each
  // other too, so two of them both get page numbers.
  return std::count_if(tracks.begin(), tracks.end(),
                       [&](const subtitle_track& t) { return t.language == track.language; }) > 1;
}
}  // namespace

std::vector<std::string> srt_file_names(const std::string& stem, const std::vector<subtitle_track>& tracks) {
  std::vector<std::string> names;
  for (const subtitle_track& track : tracks) {
    std::string name = stem;
    if (shares_language(tracks, track)) name += "." + std::to_string(track.page);
    if (!track.language.empty()) name += "." + track.language;
    names.push_back(name + kExtension);
  }
  return names;
}
