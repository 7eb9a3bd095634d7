#pragma once
// The text of a decoded teletext page: its rows 1 to 24 in UTF-8 with the page's national
// characters, each row trimmed, empty rows left out, one line per row.
#include <string>

#include <libzvbi.h>

// The page as the decoder holds it now; "" when it holds none or it is blank.
std::string teletext_page_text(vbi_decoder* decoder, int packet_number, int subcode);
