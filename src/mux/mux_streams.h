#pragma once
// The multiplexer's side of every channel: the video packer (stream 0), then the audio packers of
// streams 1, 2, ... Made after the channels, gone before them.
#include <cstddef>
#include <memory>
#include <vector>

#include "mux/audio_packer.h"
#include "mux/video_packer.h"

inline constexpr size_t kVideoIndex = 0;

struct mux_streams {
  std::unique_ptr<video_packer> video;
  std::vector<std::unique_ptr<audio_packer>> audio;

  audio_packer& audio_stream(size_t index) { return *audio[index - 1]; }
  stream_packer& stream(size_t index) {
    if (index == kVideoIndex) return *video;
    return audio_stream(index);
  }
};
