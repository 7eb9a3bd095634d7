// Against the order: output is below mux.
#include "mux/pack_header.h"
