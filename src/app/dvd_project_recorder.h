#pragma once
// The DVD project file of a -dvd recording, kept as the recording goes: each group of pictures
// written adds to its file's chapters, a new file is a VOB of the current title, a -retry gap
// begins a new title and a new video format a new titleset. The project is rewritten whole when
// a file ends (at the next file's first group, which it names already, a loss, the orderly end),
// so that a recording that is killed leaves a project for every file on disk.
#include <memory>
#include <string>
#include <vector>

#include "app/dvd_chapters.h"
#include "app/dvd_project_file.h"
#include "index/sequence_header.h"

class CStream;

// Where the project of a series goes: beside its files, "vts_01_dvd.xml" for "vts_01_".
std::string dvd_project_path(const std::string& basename);

class dvd_project_recorder {
 public:
  dvd_project_recorder(std::string path, int chapter_minutes);

  // The audio streams in the order of their numbers, with their ISO 639-1 languages.
  void set_audio(std::vector<dvd_audio_stream> audio);
  // The sub-picture streams in the order of their numbers, and the file of their palette.
  void set_subpictures(std::vector<dvd_subpicture_stream> subpictures, std::string palette_path);
  // A group of pictures went into file at pts (seconds) in the given format.
  void group_written(const std::string& file, double pts, const sequence_header_fields& format);
  // The receiver was lost: what follows is a new title.
  void gap();
  // Writes the project now; a failure is reported once and the recording goes on.
  void write();

 private:
  void begin_file(const std::string& file, double pts, const sequence_header_fields& format);

  std::string path_;
  int chapter_minutes_;
  std::vector<dvd_audio_stream> audio_;
  std::vector<dvd_subpicture_stream> subpictures_;
  dvd_series series_;
  std::vector<sequence_header_fields> formats_;  // of each titleset
  std::string file_;                             // the file that groups go into
  double file_start_ = 0;                        // its first group's PTS
  dvd_chapter_marks marks_{0};
  bool gap_ = false;
  bool failure_reported_ = false;
};
