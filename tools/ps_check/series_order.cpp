#include "series_order.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>

namespace ps_check {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct SeriesName {
  std::string key;     // the name with its number replaced
  std::string number;  // the digits, leading zeros removed
  std::size_t digits = 0;
};

// Splits at the last run of digits after the last '/'; nothing when the file name has none.
std::optional<SeriesName> series_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t end = path.size();
  while (end > name_start && !is_digit(path[end - 1])) --end;
  if (end == name_start) return std::nullopt;
  std::size_t begin = end;
  while (begin > name_start && is_digit(path[begin - 1])) --begin;
  SeriesName name;
  name.key = path.substr(0, begin) + '\0' + path.substr(end);
  std::size_t first = begin;
  while (first + 1 < end && path[first] == '0') ++first;
  name.number = path.substr(first, end - first);
  name.digits = end - begin;
  return name;
}

// Numeric order of digit strings of any length: shorter (without leading zeros) is smaller.
bool number_less(const SeriesName& a, const SeriesName& b) {
  if (a.number.size() != b.number.size()) return a.number.size() < b.number.size();
  if (a.number != b.number) return a.number < b.number;
  return a.digits < b.digits;
}

}  // namespace

std::vector<std::string> in_series_order(const std::vector<std::string>& paths) {
  std::map<std::string, std::vector<std::size_t>> places;  // series key -> indexes in paths
  std::vector<std::optional<SeriesName>> names;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    names.push_back(series_name(paths[i]));
    if (names.back()) places[names.back()->key].push_back(i);
  }
  std::vector<std::string> ordered = paths;
  for (const auto& [key, indexes] : places) {
    std::vector<std::size_t> by_number = indexes;
    std::stable_sort(by_number.begin(), by_number.end(),
                     [&](std::size_t a, std::size_t b) { return number_less(*names[a], *names[b]); });
    for (std::size_t k = 0; k < indexes.size(); ++k) ordered[indexes[k]] = paths[by_number[k]];
  }
  return ordered;
}

}  // namespace ps_check
