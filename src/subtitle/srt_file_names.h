#pragma once
// The names of the SRT files beside one file of the series, so that players load them with it by
// themselves: the file's name without its extension, then the language where one is known, then
// ".srt" (vts_01_1.srt, vts_01_1.deu.srt). Players take a name with more before ".srt" for
// another file's, so the page number goes in only where two pages would share a name
// (vts_01_1.888.srt, vts_01_1.777.deu.srt).
#include <string>
#include <vector>

struct subtitle_track {
  int page = 0;           // 100..899
  std::string language;   // ISO 639-2 (deu), "" when not known
};

// One name per track, in the order of the tracks.
std::vector<std::string> srt_file_names(const std::string& stem, const std::vector<subtitle_track>& tracks);
