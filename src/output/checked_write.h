#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes all n bytes in one fwrite; anything less (disk full, closed pipe) ends the recording
// through fatal_error with the loop's message: a file with a missing piece is corrupt.
void checked_write(FILE* file, const void* bytes, size_t n, const char* failure_message);

// Bytes written through checked_write in this run.
int64_t output_bytes_written();
