#pragma once
// Composes the page of an epoch: each listed region with its objects drawn into it, coloured by
// its CLUT, placed on the display. The rectangle returned spans the regions; empty (no pixels)
// when the page lists none.
#include "subtitle/composed_display.h"
#include "subtitle/dvb_epoch.h"

composed_display compose_page(dvb_epoch& epoch, const dvb_display& display);
