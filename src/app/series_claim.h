#pragma once
#include <string>

// One recorder per output series: a second one given the same files (by any spelling of their
// folder) would interleave its files with the first one's numbers.

// Before anything is connected or written: holds the series' lock for the rest of the run, or,
// when another running recorder holds it, ends the process with a message that names the series
// (status 1). Standard output is no series. Where no lock file can be used, a warning, and the
// recording goes on unguarded.
void claim_output_series(const char* basename, const char* extension);

// The series of a base name and an extension as a pattern of absolute paths:
// "/video/news_*.vob" for "news_" and "vob" in /video (its folder's symbolic links resolved where
// it exists).
std::string series_pattern(const char* basename, const char* extension);
