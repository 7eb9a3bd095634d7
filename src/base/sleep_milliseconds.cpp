/*
 * Sleeps through interruptions: nanosleep writes back the unslept time, so a retry waits only for
 * the rest.
 */
#include "base/sleep_milliseconds.h"

#include <cerrno>
#include <ctime>

void sleep_milliseconds(long milliseconds) {
  timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
