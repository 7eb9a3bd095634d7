// A recording made with -retry goes on after a gap in a new file with a time base of its own: its
// first pack carries a system header again and its SCR begins anew, lower than where the file
// before it ended. Each such segment is checked on its own, as the files of a recording of their
// own; files split at a size or by SIGUSR2 continue their segment.
#pragma once

#include <string>
#include <vector>

namespace ps_check {

// The files in the order given, cut before every file that begins a time base of its own. A file
// that cannot be read, or holds no whole pack, continues its segment (the checks report it).
std::vector<std::vector<std::string>> time_base_segments(const std::vector<std::string>& paths);

}  // namespace ps_check
