// Against the order: mux is beside the -pes/-raw writers, not below them.
#include "mux/pack_header.h"
