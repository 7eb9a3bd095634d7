#pragma once
// The text of the progress line: the elapsed time, one status text per stream, the bytes written
// so far and, with a time limit, the time left:
//   "012:30 rt:5623 rt:0192 rt:0448 1187.4 MB written, 077:30 left"
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kNoTimeLimit = -1;

// "MMM:SS" (minutes beyond 999 take more digits).
std::string minutes_and_seconds(unsigned seconds);

// An amount of bytes: "12.3 MB" below 1000 MB, then "1.19 GB" (decimal units, as disks are sold).
std::string byte_amount(int64_t bytes);

// seconds_left: kNoTimeLimit when the recording has no time limit of its own.
std::string format_progress_line(unsigned elapsed, const std::vector<std::string>& stream_texts,
                                 int64_t bytes_written, int seconds_left);
