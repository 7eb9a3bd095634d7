#include "subtitle/teletext_cue_tracker.h"

#include <utility>

void teletext_cue_tracker::show(int page, double pts, const std::string& text) {
  const auto it = showing_.find(page);
  if (it != showing_.end()) {
    // A page is sent again and again while it shows; only a change ends its cue.
    if (it->second.text == text) return;
    end(page, it->second, pts);
    showing_.erase(it);
  }
  if (!text.empty()) showing_.emplace(page, open_cue{pts, text});
}

void teletext_cue_tracker::cut(double pts) {
  for (auto& [page, cue] : showing_) {
    end(page, cue, pts);
    cue.start = pts;
  }
}

void teletext_cue_tracker::finish(double pts) {
  for (const auto& [page, cue] : showing_) end(page, cue, pts);
  showing_.clear();
}

std::vector<teletext_cue> teletext_cue_tracker::take_cues() { return std::exchange(ended_, {}); }

void teletext_cue_tracker::end(int page, const open_cue& cue, double pts) {
  // A cue that began where a file changes belongs to the next file alone.
  if (pts == cue.start) return;
  ended_.push_back(teletext_cue{page, cue.start, pts, cue.text});
}
