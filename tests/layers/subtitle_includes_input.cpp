// Against the order: subtitle (decoding and encoding, bytes in and records out) is below input.
#include "input/cbuffer.h"
