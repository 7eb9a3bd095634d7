// The end-to-end test's judge: two renderings of the same subtitles as raw grey frames of one size
// and rate over a plain background (ffmpeg's rendering of the source and of the sub-pictures).
// A cue is a run of frames with drawn pixels; the cues must be as many, begin and end within
// one frame of each other, and their drawn pixels (over all frames of a cue) overlap by at least
// the given share (intersection over union). One line per cue with the figures.
//
// usage: subtitle_compare SOURCE.gray PICTURES.gray WIDTH HEIGHT BACKGROUND MIN_OVERLAP
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {
constexpr int kDrawnDifference = 24;  // grey levels from the background that count as drawn

struct cue {
  long first = -1;
  long last = -1;
  std::vector<bool> mask;
};

std::vector<cue> cues_of(const char* path, size_t frame_size, int background) {
  std::ifstream in(path, std::ios::binary);
  std::vector<cue> cues;
  std::vector<unsigned char> frame(frame_size);
  bool open = false;
  for (long index = 0; in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame_size)); ++index) {
    bool drawn = false;
    for (unsigned char v : frame) drawn |= std::abs(v - background) > kDrawnDifference;
    if (!drawn) {
      open = false;
      continue;
    }
    if (!open) cues.push_back({index, index, std::vector<bool>(frame_size)});
    open = true;
    cue& c = cues.back();
    c.last = index;
    for (size_t i = 0; i < frame_size; ++i) {
      if (std::abs(frame[i] - background) > kDrawnDifference) c.mask[i] = true;
    }
  }
  return cues;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: subtitle_compare SOURCE.gray PICTURES.gray WIDTH HEIGHT BACKGROUND MIN_OVERLAP\n");
    return 2;
  }
  const size_t frame_size = static_cast<size_t>(std::atoi(argv[3])) * static_cast<size_t>(std::atoi(argv[4]));
  const int background = std::atoi(argv[5]);
  const double min_overlap = std::atof(argv[6]);
  const std::vector<cue> source = cues_of(argv[1], frame_size, background);
  const std::vector<cue> pictures = cues_of(argv[2], frame_size, background);
  bool good = !source.empty() && source.size() == pictures.size();
  std::printf("cues: source %zu, sub-pictures %zu\n", source.size(), pictures.size());
  for (size_t n = 0; n < source.size() && n < pictures.size(); ++n) {
    const cue& a = source[n];
    const cue& b = pictures[n];
    long both = 0, either = 0;
    for (size_t i = 0; i < frame_size; ++i) {
      both += a.mask[i] && b.mask[i];
      either += a.mask[i] || b.mask[i];
    }
    const double overlap = either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
    const long start_error = b.first - a.first, end_error = b.last - a.last;
    std::printf("cue %zu: frames %ld-%ld and %ld-%ld (start %+ld, end %+ld frames), overlap %.1f %% of %ld drawn pixels\n",
                n + 1, a.first, a.last, b.first, b.last, start_error, end_error, overlap * 100, either);
    good = good && std::labs(start_error) <= 1 && std::labs(end_error) <= 1 && overlap >= min_overlap;
  }
  return good ? 0 : 1;
}
