#pragma once
// The start of a program stream: opens the channels and makes their streams, fixes the time base
// from the first video PTS and fills the first pack of every stream, the system header in front
// of the video's (not with dvd: there it travels in the navigation packs).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/stream_coding.h"
#include "input/cstream.h"
#include "mux/mux_stream.h"
#include "mux/teletext_track.h"

using channel_opener = std::function<std::unique_ptr<CStream>(int index, stream_kind kind)>;

struct mux_start_options {
  int stream_count = 0;
  bool dvd = false;
  const int* pids = nullptr;  // for the warnings that name a stream
  // A teletext stream's pages and language, per stream (empty: every subtitle page, none known).
  std::vector<std::vector<int>> pages;
  std::vector<std::string> languages;
};

// Returns the bytes of the system header in front of the video's first packet. The streams are
// made one by one, each right after its channel: a loss on the way leaves those made so far. A
// teletext channel becomes a track of tracks instead of a multiplexed stream.
int start_mux_streams(const channel_opener& open, const mux_start_options& options,
                      std::vector<std::unique_ptr<CStream>>& channels, mux_streams& streams,
                      teletext_tracks& tracks);
