#pragma once
// Text to be matched literally inside a death test's regular expression.
#include <string>

namespace qtest {

inline std::string regex_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\.[]{}()*+?^$|").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace qtest
