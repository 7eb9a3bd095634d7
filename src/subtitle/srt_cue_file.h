#pragma once
// One SRT file: UTF-8 cues numbered from 1, "HH:MM:SS,mmm --> HH:MM:SS,mmm", times from the file's
// origin. It belongs to the media file of its name, which the recording has just made (or, with
// -loop, overwrites): an older file of that name is replaced. Each cue is written out whole as it
// comes, so a fatal end leaves whole cues; a failed open, write or close ends the process (after
// the file was cut back to its last whole cue).
#include <sys/types.h>

#include <string>

#include "subtitle/teletext_cue.h"

class srt_cue_file {
 public:
  srt_cue_file(std::string path, double origin);
  ~srt_cue_file();
  srt_cue_file(const srt_cue_file&) = delete;
  srt_cue_file& operator=(const srt_cue_file&) = delete;

  void write(const teletext_cue& cue);
  void close();
  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void write_failed(int error);

  std::string path_;
  double origin_;
  int fd_ = -1;
  int cues_ = 0;
  off_t whole_size_ = 0;  // bytes of the cues written whole
};
