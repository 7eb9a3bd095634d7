#pragma once
// The choice of teletext pages on the command line: PID/PAGE[,PAGE...], the PID hexadecimal as
// every PID (0 to 1fff, with or without 0x), the pages as teletext writes them (100 to 899).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct teletext_page_choice {
  int pid = 0;
  std::vector<int> pages;  // in the order given, each once
};

struct teletext_page_choice_reading {
  std::optional<teletext_page_choice> choice;
  std::string error;  // when there is no choice: what was wrong, naming the value
};

teletext_page_choice_reading read_teletext_page_choice(std::string_view text);
