#include "output/output_stream.h"

#include <utility>

#include "output/output_writer.h"

output_stream::output_stream(int fd, std::string name, bool standard_output)
    : fd_(fd), name_(std::move(name)), standard_output_(standard_output), filling_(nullptr) {
  output_writer::instance().add_stream(*this);
}

void output_stream::make_room(size_t n) {
  if (filling_->length > 0) hand_over(false);
  // A unit larger than any buffer (none of the loops makes one) gets a buffer of its size.
  if (n > filling_->capacity) {
    filling_->bytes = std::make_unique_for_overwrite<uint8_t[]>(n);
    filling_->capacity = n;
  }
}

void output_stream::hand_over(bool closes) { output_writer::instance().hand_over(*this, closes); }

void output_stream::retire() { hand_over(true); }
