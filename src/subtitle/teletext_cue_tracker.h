#pragma once
// What each subtitle page shows, turned into cues: a page shown with new text ends the cue before
// it and begins one; a cleared page (erased or blank) ends it; the same text sent again goes on.
#include <map>
#include <string>
#include <vector>

#include "subtitle/teletext_cue.h"

class teletext_cue_tracker {
 public:
  // The page now shows text ("" when it is clear) from pts on.
  void show(int page, double pts, const std::string& text);
  // Ends every cue showing at pts and begins it again there: a file change cuts a cue in two.
  void cut(double pts);
  // Ends every cue showing at pts.
  void finish(double pts);
  // A cue of the page is showing.
  bool showing(int page) const { return showing_.count(page) != 0; }
  // The cues ended since the last call, in the order they ended.
  std::vector<teletext_cue> take_cues();

 private:
  struct open_cue {
    double start;
    std::string text;
  };
  void end(int page, const open_cue& cue, double pts);

  std::map<int, open_cue> showing_;
  std::vector<teletext_cue> ended_;
};
