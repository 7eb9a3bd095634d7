#pragma once
// What a DVB subtitle decoder keeps between display sets of one epoch: the page's region list,
// the regions with their pixels, the colour look-up tables and the objects. A mode change starts
// a new epoch with all of it gone.
#include <cstdint>
#include <map>
#include <vector>

#include "subtitle/dvb_clut.h"
#include "subtitle/dvb_object.h"
#include "subtitle/dvb_subtitle_syntax.h"

struct dvb_region {
  struct placed_object {
    uint16_t id = 0;
    int x = 0;
    int y = 0;
  };
  int width = 0;
  int height = 0;
  dvb_subtitle::depth depth = dvb_subtitle::depth::four_bit;
  uint8_t clut_id = 0;
  std::vector<uint8_t> codes;  // width * height pixel codes at the region's depth
  std::vector<placed_object> objects;
};

struct dvb_page {
  struct placed_region {
    uint8_t id = 0;
    int x = 0;
    int y = 0;
  };
  int time_out_seconds = 0;
  std::vector<placed_region> regions;
};

struct dvb_display {
  int width = dvb_subtitle::default_display_width;
  int height = dvb_subtitle::default_display_height;
  int window_x = 0;  // where the display window's origin lies on the display
  int window_y = 0;
};

struct dvb_epoch {
  dvb_page page;
  std::map<uint8_t, dvb_region> regions;
  std::map<uint8_t, dvb_clut> cluts;
  std::map<uint16_t, dvb_object> objects;
};
