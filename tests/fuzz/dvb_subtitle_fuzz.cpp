// The DVB subtitle decoder over arbitrary PES bytes: the input is cut into packets at the stream
// separator and each is pushed whole. Whatever they say, every event has a display inside its
// bounds, and every unit the sub-picture encoder makes of the displays is within DVD-Video's
// limit and says its own size.
#include <algorithm>
#include <vector>

#include "fuzz_input.h"
#include "subtitle/dvb_subtitle_decoder.h"
#include "subtitle/subpicture_encoder.h"
#include "subtitle/subpicture_unit.h"

namespace {
constexpr size_t kMaxPackets = 64;

std::vector<fuzz::input> packets(fuzz::input data) {
  std::vector<fuzz::input> out;
  const uint8_t* begin = data.data();
  const uint8_t* end = data.data() + data.size();
  while (out.size() + 1 < kMaxPackets) {
    const uint8_t* at = std::search(begin, end, fuzz::kStreamSeparator, fuzz::kStreamSeparator + fuzz::kStreamSeparatorSize);
    if (at == end) break;
    out.emplace_back(begin, at);
    begin = at + fuzz::kStreamSeparatorSize;
  }
  out.emplace_back(begin, end);
  return out;
}

void check(const std::vector<display_event>& events, subpicture_encoder& encoder) {
  for (const display_event& event : events) {
    const composed_display& d = event.display;
    fuzz::require(d.pixels.size() == static_cast<size_t>(d.width) * static_cast<size_t>(d.height), "display pixels", d.width, d.height);
    fuzz::require(d.x >= 0 && d.y >= 0 && d.x + d.width <= dvb_subtitle::max_display_width &&
                      d.y + d.height <= dvb_subtitle::max_display_height,
                  "display outside the largest display", d.x + d.width, d.y + d.height);
    if (const std::optional<subpicture_unit> unit = encoder.push(event)) {
      const size_t size = unit->bytes.size();
      fuzz::require(size <= subpicture::kMaxUnitSize, "unit larger than DVD-Video allows", static_cast<long long>(size));
      fuzz::require((static_cast<size_t>(unit->bytes[0]) << 8 | unit->bytes[1]) == size, "SPU size field", static_cast<long long>(size));
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare();
  dvb_subtitle_decoder decoder;
  subpicture_encoder encoder;
  for (fuzz::input packet : packets({data, size})) {
    decoder.push(packet);
    check(decoder.take_events(), encoder);
  }
  decoder.finish();
  check(decoder.take_events(), encoder);
  fuzz::require(encoder.palette().used() <= subpicture_palette::kSize, "palette entries", encoder.palette().used());
  return 0;
}
