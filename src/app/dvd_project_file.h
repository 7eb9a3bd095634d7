#pragma once
// The DVD project file of a -dvd series: dvdauthor's XML, so that "dvdauthor -o DIR -x FILE" makes
// the disc. A title per stretch of recording (a -retry gap begins the next), a titleset per video
// format (a titleset holds one), each file a VOB of its title with its chapters, and the audio and
// sub-picture streams with their languages.
#include <string>
#include <vector>

struct dvd_video_format {
  int width = 0;
  int height = 0;
  bool wide = false;  // 16:9; otherwise 4:3
  bool pal = true;    // 25 frames per second; otherwise 29.97 (NTSC)
  bool operator==(const dvd_video_format&) const = default;
};

enum class dvd_audio_format { mp2, ac3 };

struct dvd_audio_stream {
  dvd_audio_format format = dvd_audio_format::mp2;
  std::string language;  // ISO 639-1, as DVD-Video stores it; "" when none is known
};

struct dvd_subpicture_stream {
  std::string language;  // ISO 639-1; "" when none is known
};

struct dvd_vob {
  std::string path;              // as the recorder opened it
  std::vector<double> chapters;  // seconds from the file's start, rising
};

struct dvd_title {
  std::vector<dvd_vob> files;
};

struct dvd_titleset {
  dvd_video_format video;
  std::vector<dvd_audio_stream> audio;  // in the order of their stream numbers
  std::vector<dvd_subpicture_stream> subpictures;
  std::vector<dvd_title> titles;
};

struct dvd_series {
  std::vector<dvd_titleset> titlesets;
  std::string palette_path;  // the sub-pictures' colours; "" without sub-pictures
};

// The project as dvdauthor reads it.
std::string format_dvd_project(const dvd_series& series);

// Replaces the file at path with the project as a whole (a temporary file renamed over it), so that
// a recording that is killed leaves the project of a file ended before; false, errno set, when that
// failed.
bool write_dvd_project(const char* path, const dvd_series& series);
