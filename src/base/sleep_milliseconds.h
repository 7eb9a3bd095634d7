#pragma once
// Sleeps a number of milliseconds, resuming after signals: a signal only sets a request flag, and
// the loop that sleeps looks at it when the sleep is over.
void sleep_milliseconds(long milliseconds);
