// The files of a numbered series (vts_01_1.vob, vts_01_2.vob, ..., vts_01_10.vob) in the order of
// their number, wherever the shell's alphabetical expansion put them.
#pragma once

#include <string>
#include <vector>

namespace ps_check {

// Names that differ only in the last run of digits of their file name belong to one series; the
// members of each series are put in numeric order into the places the series took in `paths`.
// Every other name keeps its place.
std::vector<std::string> in_series_order(const std::vector<std::string>& paths);

}  // namespace ps_check
