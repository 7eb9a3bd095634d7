#pragma once
// The one place where output files are named, skipped, closed and opened.
#include <string>

#include "output/output_stream.h"

inline constexpr int kFileNameCapacity = 256;

// Closes previous (unless the output is standard output), forms "%s%d.%s" from the base name,
// the counter and the extension, skips existing names unless "-loop" is set, and opens the file.
// The base name "-" gives standard output. Ends the process when no file can be opened. Each file
// opened is announced on a line of its own (unless announcements are off). The previous file is
// closed by the writer once its last bytes are written: the loop does not wait for that.
output_stream* open_output_file(output_stream* previous, const char* basename, const char* extension,
                                int& file_counter);

// Closes an output stream and waits until everything it was given is written and the file is
// closed; a failure to write it out or to close ends the process.
void close_output_file(output_stream* file);

// Files opened so far in this run and still on disk, each name once (with -loop at most two);
// standard output is not counted. From any thread.
int output_files_opened();
// A file opened in this run was removed again (it held no whole unit). From any thread.
void note_output_file_removed(const std::string& name);

// The name of the file opened last, "-" when the output is standard output, "" before any.
const char* latest_output_file_name();
