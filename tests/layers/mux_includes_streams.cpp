// Against the order: the -pes/-raw writers are beside mux, not below it.
#include "streams/pes_writer.h"
