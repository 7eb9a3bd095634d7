/*
 * Tests for written output first; a left-out PID matters only after that.
 */
#include "app/recording_exit_status.h"

int recording_exit_status(const recording_outcome& outcome) {
  if (!outcome.written) return outcome.user_stop ? kStatusComplete : kStatusFailed;
  return outcome.pid_left_out ? kStatusIncomplete : kStatusComplete;
}
