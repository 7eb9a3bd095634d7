#pragma once
// The scanner targets' run: a list of the given type over a fed buffer, every record taken as the
// output side does (getelem, read, release) and checked against the received bytes.
#include <cstdint>

#include "fuzz_input.h"

namespace fuzz {

void scan_records(input received, int32_t type);

}  // namespace fuzz
