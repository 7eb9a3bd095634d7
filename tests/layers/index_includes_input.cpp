// Against the order: index is below input.
#include "input/cbuffer.h"
