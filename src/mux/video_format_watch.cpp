/*
 * Compares an upcoming sequence header with the format last passed to written(), so no change is
 * due before the first such call.
 */
#include "mux/video_format_watch.h"

std::vector<std::string> video_format_watch::written(const sequence_header_fields& fields) {
  current_ = fields;
  // Without this reset, a later change to the format announced last would go unannounced.
  announced_.reset();
  return conformance_.check(fields);
}

std::optional<std::string> video_format_watch::change_due(const sequence_header_fields& next) {
  if (!current_ || same_dvd_video_format(*current_, next)) return std::nullopt;
  if (announced_ && same_dvd_video_format(*announced_, next)) return std::nullopt;
  announced_ = next;
  return "-dvd: the video changes from " + describe_video_format(*current_) + " to " + describe_video_format(next) +
         ": a new file begins, for a titleset of its own";
}
