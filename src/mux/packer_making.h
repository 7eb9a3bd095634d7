#pragma once
// Where the streams of the program stream are made: each channel's packer, by the coding its
// stream turned out to carry, numbered as the program stream numbers it. A new kind of stream is
// a packer class and a case here.
#include <memory>

#include "input/cstream.h"
#include "mux/audio_numbering.h"
#include "mux/stream_packer.h"

std::unique_ptr<stream_packer> make_packer(CStream& channel, audio_numbering& numbering);
