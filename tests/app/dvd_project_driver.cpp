// Writes a DVD project file from a series described on the command line, so that the end-to-end
// test can author recordings that quorix made and check what dvdauthor and lsdvd make of them:
//   dvd_project_driver OUT [--chapters MIN] [--palette FILE]
//     --titleset WIDTHxHEIGHT 16:9|4:3 pal|ntsc   a titleset; what follows belongs to it
//     --audio mp2|ac3 LANG|-                       an audio stream, an ISO 639-2 code or none
//     --subpicture LANG|-                          a sub-picture stream
//     --title                                      a title of the titleset
//     --file PATH GOP_STARTS                       a file of the title, its GOP starts in seconds,
//                                                  comma-separated
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/dvd_chapters.h"
#include "app/dvd_project_file.h"
#include "base/language_code.h"

namespace {
[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "dvd_project_driver: %s\n", message.c_str());
  std::exit(2);
}

std::string two_letter(const std::string& word) {
  if (word == "-") return "";
  const auto language = find_language(word);
  if (!language) refuse("not an ISO 639-2 code: " + word);
  return std::string(language->two_letter);
}

std::vector<double> numbers(const std::string& list) {
  std::vector<double> values;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) values.push_back(std::strtod(item.c_str(), nullptr));
  return values;
}

dvd_video_format video_format(const std::string& size, const std::string& aspect, const std::string& system) {
  dvd_video_format video;
  if (std::sscanf(size.c_str(), "%dx%d", &video.width, &video.height) != 2) refuse("not a picture size: " + size);
  video.wide = aspect == "16:9";
  video.pal = system == "pal";
  return video;
}

struct driver_arguments {
  int count;
  char** values;
  int next = 2;
  std::string take() {
    if (next >= count) refuse("an argument is missing");
    return values[next++];
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) refuse("usage: dvd_project_driver OUT [series...]");
  driver_arguments args{argc, argv};
  dvd_series series;
  int chapter_minutes = kDefaultChapterMinutes;
  while (args.next < argc) {
    const std::string word = args.take();
    const bool in_set = !series.titlesets.empty();
    if (word == "--chapters") {
      chapter_minutes = std::atoi(args.take().c_str());
    } else if (word == "--palette") {
      series.palette_path = args.take();
    } else if (word == "--titleset") {
      const std::string size = args.take(), aspect = args.take(), system = args.take();
      series.titlesets.push_back({video_format(size, aspect, system), {}, {}, {}});
    } else if (word == "--audio" && in_set) {
      const std::string format = args.take();
      series.titlesets.back().audio.push_back(
          {format == "ac3" ? dvd_audio_format::ac3 : dvd_audio_format::mp2, two_letter(args.take())});
    } else if (word == "--subpicture" && in_set) {
      series.titlesets.back().subpictures.push_back({two_letter(args.take())});
    } else if (word == "--title" && in_set) {
      series.titlesets.back().titles.emplace_back();
    } else if (word == "--file" && in_set && !series.titlesets.back().titles.empty()) {
      const std::string path = args.take();
      series.titlesets.back().titles.back().files.push_back({path, dvd_chapter_times(numbers(args.take()), chapter_minutes)});
    } else {
      refuse("unexpected argument: " + word);
    }
  }
  if (!write_dvd_project(argv[1], series)) refuse(std::string("cannot write ") + argv[1] + ": " + std::strerror(errno));
  return 0;
}
