#pragma once
// The scanner targets' run: the scanner of the given type driven over the received bytes as they
// would arrive, once all at once and once in chunks of varying size; every unit is checked against
// the received bytes, and both runs must give the same units.
#include <cstdint>

#include "fuzz_input.h"

namespace fuzz {

void scan_records(input received, stream_kind type);

}  // namespace fuzz
