/*
 * Builds the whole project as one string, from the series down through titlesets and titles to
 * files, and only then hands it to the file replacement. Paths and languages are free text and
 * pass through the escaping; everything else put into the XML is a number or a fixed word. Each
 * helper returns its own indentation and line ends, so the callers simply join the pieces.
 */
#include "app/dvd_project_file.h"

#include <cmath>
#include <cstdio>

#include "app/status_file.h"

namespace {
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// text with the five characters that XML reserves escaped, for an attribute value in quotes.
std::string xml_attribute(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // Each source character is looked at once and the result goes to a second string, so the
    // ampersand of an inserted entity is not escaped again.
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// H:MM:SS.mmm, the form dvdauthor reads chapter times in.
std::string chapter_time(double seconds) {
  // Rounding to whole milliseconds before the split lets a carry reach every field: 59.9996
  // becomes 60000 and prints as 0:01:00.000, not with 60 in the seconds.
  const long long total = std::llround(seconds * kMillisecondsPerSecond);
  const long long millis = total % kMillisecondsPerSecond;
  const long long whole = total / kMillisecondsPerSecond;
  char text[32];
  // For 3725.5 seconds, whole is 3725 and millis 500, which gives 1:02:05.500. Hours are neither
  // padded nor wrapped.
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", whole / (kSecondsPerMinute * kMinutesPerHour),
                whole / kSecondsPerMinute % kMinutesPerHour, whole % kSecondsPerMinute, millis);
  return text;
}

std::string chapter_list(const std::vector<double>& chapters) {
  std::string list;
  for (const double chapter : chapters) {
    if (!list.empty()) list += ',';
    list += chapter_time(chapter);
  }
  return list;
}

std::string language_attribute(const std::string& language) {
  // The leading blank belongs to the result, so callers append it straight after the element name
  // or another attribute, and an unknown language leaves no trace.
  return language.empty() ? std::string() : " lang=\"" + xml_attribute(language) + "\"";
}

std::string video_element(const dvd_video_format& video) {
  return std::string("      <video format=\"") + (video.pal ? "pal" : "ntsc") + "\" aspect=\"" +
         (video.wide ? "16:9" : "4:3") + "\" resolution=\"" + std::to_string(video.width) + "x" +
         std::to_string(video.height) + "\"/>\n";
}

std::string streams_elements(const dvd_titleset& set) {
  std::string text;
  // The elements carry no stream number, so the order of the vector is all that ties a language to
  // its stream.
  for (const dvd_audio_stream& audio : set.audio) {
    text += std::string("      <audio format=\"") + (audio.format == dvd_audio_format::ac3 ? "ac3" : "mp2") + "\"" +
            language_attribute(audio.language) + "/>\n";
  }
  for (const dvd_subpicture_stream& subpicture : set.subpictures) {
    text += "      <subpicture" + language_attribute(subpicture.language) + "/>\n";
  }
  return text;
}

std::string title_element(const dvd_title& title, const std::string& palette_path) {
  std::string text = "      <pgc";
  if (!palette_path.empty()) text += " palette=\"" + xml_attribute(palette_path) + "\"";
  text += ">\n";
  for (const dvd_vob& vob : title.files) {
    text += "        <vob file=\"" + xml_attribute(vob.path) + "\"";
    if (!vob.chapters.empty()) text += " chapters=\"" + chapter_list(vob.chapters) + "\"";
    text += "/>\n";
  }
  return text + "      </pgc>\n";
}

// The disc's first program starts the first title; dvdauthor wants a video format for the menu
// domain even where there is no menu.
std::string vmgm_element(const dvd_series& series) {
  // A series without titlesets counts as PAL, which also keeps front() from being called on an
  // empty vector.
  const bool pal = series.titlesets.empty() || series.titlesets.front().video.pal;
  return std::string("  <vmgm>\n    <fpc>jump title 1;</fpc>\n    <menus>\n      <video format=\"") +
         (pal ? "pal" : "ntsc") + "\"/>\n    </menus>\n  </vmgm>\n";
}
}  // namespace

std::string format_dvd_project(const dvd_series& series) {
  std::string text = "<dvdauthor>\n" + vmgm_element(series);
  for (const dvd_titleset& set : series.titlesets) {
    text += "  <titleset>\n    <titles>\n" + video_element(set.video) + streams_elements(set);
    // The conditional yields a temporary string; binding it to a const reference keeps it alive
    // for the title loop below.
    const std::string& palette = set.subpictures.empty() ? std::string() : series.palette_path;
    for (const dvd_title& title : set.titles) text += title_element(title, palette);
    text += "    </titles>\n  </titleset>\n";
  }
  return text + "</dvdauthor>\n";
}

bool write_dvd_project(const char* path, const dvd_series& series) {
  return status_file::replace_file(path, format_dvd_project(series));
}
