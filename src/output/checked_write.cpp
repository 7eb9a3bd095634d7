#include "output/checked_write.h"

#include "app/fatal_error.h"

void checked_write(FILE* file, const void* bytes, size_t n, const char* failure_message) {
  if (std::fwrite(bytes, 1, n, file) != n) fatal_error(failure_message);
}
