#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes one whole unit (a pack, a PES packet, a chunk of audio) of n bytes in one fwrite. Anything
// less (disk full, closed pipe) cuts a regular file back to the end of its last whole unit, so that
// no unit is torn, and ends the recording through fatal_error with the loop's message.
void checked_write(FILE* file, const void* bytes, size_t n, const char* failure_message);

// Bytes written through checked_write in this run.
int64_t output_bytes_written();

// Writes out what a file still buffers, with the same cut and end when that fails.
void checked_flush(FILE* file, const char* failure_message);

// A closed file's record of its units goes.
void forget_output(FILE* file);

// Waits for a write in progress to finish, lets no other begin, and writes out what every file
// still buffers, cutting one that cannot take it back to its last whole unit: when the process
// ends for an error, every file ends with a whole unit.
void hold_output();
