// Linked into every program of a ThreadSanitizer build (-DQUORIX_TSAN=ON).
//
// A fatal error ends the recorder with _exit while its threads still run, on purpose: no
// destructor may run under them. ThreadSanitizer would report every thread that had finished by
// then as leaked. Whether a channel's threads are joined when it goes is tested directly
// (unit.FedCStream.*LeavesNoThread). Races, lock-order inversions and every other report stay on,
// and the first one ends the program (status 66), so that no test can pass over it.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0:halt_on_error=1"; }
