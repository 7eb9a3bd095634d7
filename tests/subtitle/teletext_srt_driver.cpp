// teletext_srt_driver [--pes] FILE PID/PAGE[,PAGE...] STEM ORIGIN: teletext through the decoder
// into SRT files beside STEM (STEM.srt for one page), times from the origin PTS (90 kHz ticks),
// for the comparison with other decoders. FILE is a transport stream, whose PID is taken, or with
// --pes the PES packets the simulated receiver served for the PID.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "subtitle/teletext_page_choice.h"
#include "subtitle/teletext_srt_series.h"
#include "support/file_contents.h"
#include "ts_teletext_feed.h"

int main(int argc, char** argv) {
  const bool pes = argc > 1 && std::string_view(argv[1]) == "--pes";
  if (argc != 5 + (pes ? 1 : 0)) {
    std::fprintf(stderr, "usage: teletext_srt_driver [--pes] FILE PID/PAGE[,PAGE...] STEM ORIGIN\n");
    return 2;
  }
  char** arg = argv + (pes ? 2 : 1);
  const teletext_page_choice_reading reading = read_teletext_page_choice(arg[1]);
  if (!reading.choice) {
    std::fprintf(stderr, "teletext_srt_driver: %s\n", reading.error.c_str());
    return 2;
  }
  const std::vector<uint8_t> bytes = qtest::read_binary_file(arg[0]);
  teletext_decoder decoder(reading.choice->pages);
  teletext_srt_series series;
  series.begin_file(arg[2], std::strtod(arg[3], nullptr));
  const auto write = [&](double) { series.write(decoder.take_cues()); };
  const double last = pes ? ttx_test::feed_pes_stream(decoder, bytes, write)
                          : ttx_test::feed_pid(decoder, bytes, reading.choice->pid, write);
  series.end(decoder, last);
  return 0;
}
