// teletext_srt_driver TS PID/PAGE[,PAGE...] STEM ORIGIN: the teletext of a transport stream's PID
// through the decoder into SRT files beside STEM (STEM.srt for one page), times from the origin
// PTS (90 kHz ticks), for the comparison with other decoders.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "subtitle/teletext_page_choice.h"
#include "subtitle/teletext_srt_series.h"
#include "support/file_contents.h"
#include "ts_teletext_feed.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: teletext_srt_driver TS PID/PAGE[,PAGE...] STEM ORIGIN\n");
    return 2;
  }
  const teletext_page_choice_reading reading = read_teletext_page_choice(argv[2]);
  if (!reading.choice) {
    std::fprintf(stderr, "teletext_srt_driver: %s\n", reading.error.c_str());
    return 2;
  }
  const std::vector<uint8_t> ts = qtest::read_binary_file(argv[1]);
  teletext_decoder decoder(reading.choice->pages);
  teletext_srt_series series;
  series.begin_file(argv[3], std::strtod(argv[4], nullptr));
  const double last = ttx_test::feed_pid(decoder, ts, reading.choice->pid, [&](double) { series.write(decoder.take_cues()); });
  series.end(decoder, last);
  return 0;
}
