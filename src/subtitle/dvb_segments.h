#pragma once
// The segments of a DVB subtitle display set, each applied to the decoder's state. Each answers
// false when its bytes are malformed (a length or a field that the bytes there do not bear out);
// the state then holds what came before the fault.
#include <cstdint>
#include <span>

#include "subtitle/dvb_epoch.h"

// page_time_out, page_state, and the regions with their places; a mode change empties the epoch
// first.
bool apply_page_composition(std::span<const uint8_t> body, dvb_epoch& epoch);
bool apply_region_composition(std::span<const uint8_t> body, const dvb_display& display, dvb_epoch& epoch);
bool apply_clut_definition(std::span<const uint8_t> body, dvb_epoch& epoch);
bool apply_object_data(std::span<const uint8_t> body, dvb_epoch& epoch);
bool apply_display_definition(std::span<const uint8_t> body, dvb_display& display);
