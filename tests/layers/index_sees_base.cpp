// Control: a layer sees its own headers and those below it.
#include "base/fatal_error.h"
#include "index/xlist.h"
