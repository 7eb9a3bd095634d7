// Against the order: subtitle is below input.
#include "input/cbuffer.h"
