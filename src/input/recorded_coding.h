#pragma once
// Teletext and DVB subtitles are recognised, but no output writes them yet: a channel that
// carries them ends the run with a message that names the stream, before anything is written of
// it (so that a -pes series never holds their packets with rewritten headers).
#include "input/cstream.h"

void require_recorded_coding(const CStream& channel);
