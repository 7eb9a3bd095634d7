/*
 * Holds the fixed subtitle script, built on the first call and returned by reference, in rising
 * frame order.
 */
#include "sample_cues.h"

namespace ttx {

const std::vector<sample_cue>& sample_cues() {
  static const std::vector<sample_cue> cues = {
      {12, {"Guten Abend."}},
      {50, {"Die Brücke über den Fluß", "ist größer als gedacht."}},
      {100, {}},
      {125, {"Äpfel und Öl für", "Übermütige bei 20 °C."}},
      {175, {}},
  };
  return cues;
}

}  // namespace ttx
