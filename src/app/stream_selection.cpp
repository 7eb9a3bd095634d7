/*
 * Splits the command-line places between two lists, those taking part and those left out, and
 * moves a place from one to the other. One timer serves all places, so only repeated failures of
 * the same place use up its grace.
 */
#include "app/stream_selection.h"

#include <algorithm>

stream_selection::stream_selection(int count) {
  for (int place = 0; place < count; ++place) places_.push_back(place);
}

bool stream_selection::leave_out_when_silent(int position, wait_clock::time_point now) {
  if (position <= 0 || position >= static_cast<int>(places_.size())) {
    silent_place_ = -1;
    return false;
  }
  const int place = places_[static_cast<size_t>(position)];
  if (place != silent_place_) {
    silent_place_ = place;
    silent_since_ = now;
    return false;
  }
  // Counted from the first failure, which may have come at once (a connection the receiver closed)
  // or after a whole silence limit without a byte.
  if (now - silent_since_ < kSilentPidGrace) return false;
  places_.erase(places_.begin() + position);
  left_out_.push_back(place);
  silent_place_ = -1;
  return true;
}

void stream_selection::rejoin(int place) {
  const auto left = std::find(left_out_.begin(), left_out_.end(), place);
  if (left == left_out_.end()) return;
  left_out_.erase(left);
  // The insertion keeps places_ ascending: place 1 rejoining 0 and 2 goes between them.
  places_.insert(std::upper_bound(places_.begin(), places_.end(), place), place);
  if (std::find(rejoined_.begin(), rejoined_.end(), place) == rejoined_.end()) rejoined_.push_back(place);
}

// A place that rejoined once stays in rejoined_, so being left out again does not count here.
bool stream_selection::left_out_for_good() const {
  return std::any_of(left_out_.begin(), left_out_.end(), [this](int place) {
    return std::find(rejoined_.begin(), rejoined_.end(), place) == rejoined_.end();
  });
}
