/*
 * Lets every coding but teletext and DVB subtitles pass, and sets the channel's context before the
 * fatal message.
 */
#include "input/recorded_coding.h"

#include "base/fatal_error.h"

void require_recorded_coding(const CStream& channel) {
  const stream_coding coding = channel.coding();
  if (coding != stream_coding::teletext && coding != stream_coding::dvb_subtitles) return;
  channel.buffer().context.set_as_fatal_context();
  fatal_errorf("%s: not recorded yet, give video and audio PIDs only", coding_name(coding));
}
