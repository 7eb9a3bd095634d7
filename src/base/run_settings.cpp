/*
 * Defines the process-wide settings with the values they hold until the command line changes them.
 */
#include "base/run_settings.h"

const char* const kDefaultHostName = "receiver";

char output_basename[kBasenameCapacity] = "vts_01_";
char output_extension[kExtensionCapacity] = "vob";
bool realtime_read = true;
bool no_stop_sectionsd = false;
bool core_on_fatal = false;
bool loop_files = false;
bool audio_pids_only = false;
