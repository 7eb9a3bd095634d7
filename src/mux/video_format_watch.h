#pragma once
// With -dvd a file holds one video format, as a DVD titleset does: where the aspect ratio or the
// picture size changes, the next file begins. The watch knows the format of the file being written
// and tells the loop where a change is due; the conformance warnings of each format go with it.
#include <optional>
#include <string>
#include <vector>

#include "index/sequence_header.h"
#include "mux/dvd_video_conformance.h"

class video_format_watch {
 public:
  // A sequence header went into the file being written: its format is the file's. Returns the
  // conformance warnings it calls for that were not given before.
  std::vector<std::string> written(const sequence_header_fields& fields);

  // The sequence header that is to go next: the line that announces the change when its format is
  // not the file's, once per change; none otherwise.
  std::optional<std::string> change_due(const sequence_header_fields& next);

 private:
  std::optional<sequence_header_fields> current_;
  std::optional<sequence_header_fields> announced_;
  dvd_video_conformance conformance_;
};
