#include "base/signals.h"

#include <csignal>

#include "base/fatal_error.h"

request_flag stop_requested{0};
request_flag next_file_requested{0};
request_flag user_stop_requested{0};

void on_signal(int signal_number) {
  switch (signal_number) {
    case SIGINT:
    case SIGTERM:
      user_stop_requested.store(1);
      stop_requested.store(1);
      break;
    case SIGUSR2:
      next_file_requested.store(1);
      break;
    default:  // SIGUSR1 is caught only so that it cannot end the recording
      break;
  }
}

namespace {
void install(int signal_number, const char* failure_message) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep a signal from disturbing the reading of streams or the writing of output.
  action.sa_flags = SA_RESTART;
  if (sigaction(signal_number, &action, nullptr) != 0) fatal_error(failure_message);
}
}  // namespace

void install_signal_handlers() {
  install(SIGTERM, "Set Handler SIGTERM");
  install(SIGINT, "Set Handler SIGINT");
  install(SIGUSR2, "Set Handler SIGUSR2");
  install(SIGUSR1, "Set Handler SIGUSR1");
}
