// Within the order: subtitle sees index, the layer below it.
#include "index/header_fields.h"
#include "subtitle/dvb_subtitle_decoder.h"
