// quorix: records the streams of a digital satellite receiver on the local network.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "app/command_line.h"
#include "app/recording_session.h"
#include "base/signals.h"
#include "input/stream_connection.h"
#include "mux/mux_loop.h"
#include "streams/nomux_loop.h"
#include "streams/raw_audio_loop.h"

namespace {
constexpr int kCommandLineError = 255;

// Sockets and files must never land on a closed standard descriptor: socket 0 means "none".
void occupy_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}
}  // namespace

int main(int argc, char** argv) {
  occupy_standard_descriptors();
  // A closed pipe on "-o -" must show as a failed write, not kill the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  command_line cl;
  switch (scan_command_line(argc, argv, cl)) {
    case scan_result::command_line_error:
      return kCommandLineError;
    case scan_result::shown:
      return 0;
    case scan_result::record:
      break;
  }
  install_signal_handlers();
  recording_session session(cl.params);  // sends the request that stops the section daemon
  switch (cl.output_mode) {
    case output_pes:
      generate_nomux_streams(session, cl.params);
    case output_raw:
      generate_raw_audio(session, cl.params);
    default:
      // Over UDP a look would need a port of its own: a PID left out stays out there.
      if (!uses_udp_delivery(cl.params.udp_port)) session.join_at_file_changes();
      generate_mux_stream(session, cl.params);
  }
}
