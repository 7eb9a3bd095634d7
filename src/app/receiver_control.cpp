#include "app/receiver_control.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/sleep_milliseconds.h"
#include "base/status_line.h"
#include "input/receiver_address.h"

bool sectionsd_stopped = false;

namespace {
constexpr char kStopRequest[] = "GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n";
constexpr char kStartRequest[] = "GET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n";
constexpr int kAnswerBytes = 100;
constexpr long kAnswerWaitMilliseconds = 1000;
constexpr int kWhoCapacity = 320;

// A failure of the opening request ends the run (nothing is recorded yet); a failure of the
// closing one is reported only: the recording is complete, and its status stays.
void control_failed(bool closing, const char* message) {
  if (!closing) fatal_error(message);
  print_fatal_context();
  print_line("%s", message);
}

// The opening request waits while the run can still be stopped: a stop ends the process before
// anything was recorded.
[[noreturn]] void stopped_before_recording() {
  print_line("stopped while connecting to the control interface: nothing recorded");
  std::exit(0);
}
}  // namespace

namespace {
enum class control_call { opening, closing, again };

void send_control_request(const char* host_name, control_call call) {
  const bool opening = call == control_call::opening;
  const bool closing = call == control_call::closing;
  in_addr address{};
  if (!find_receiver_address(host_name, address)) return control_failed(!opening, kLookupFailedMessage);
  char who[kWhoCapacity];
  std::snprintf(who, sizeof who, "control interface (%s:%d)", host_name, kControlPort);
  int sock = -1;
  switch (open_receiver_connection(address, kControlPort, who, opening, sock)) {
    case connect_result::connected:
      break;
    case connect_result::stopped:
      stopped_before_recording();
    case connect_result::failed:
      return control_failed(!opening, kConnectFailedMessage);
  }
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
  const char* request = closing ? kStartRequest : kStopRequest;
  sectionsd_stopped = !closing;
  // One write of the whole request; the answer is never examined.
  (void)send(sock, request, std::strlen(request), MSG_NOSIGNAL);
  sleep_milliseconds(kAnswerWaitMilliseconds);
  char answer[kAnswerBytes];
  (void)recv(sock, answer, sizeof answer, MSG_DONTWAIT);
  close(sock);
}
}  // namespace

void control_sectionsd(const char* host_name) {
  if (no_stop_sectionsd) return;
  send_control_request(host_name, sectionsd_stopped ? control_call::closing : control_call::opening);
}

void stop_sectionsd_again(const char* host_name) {
  if (no_stop_sectionsd) return;
  send_control_request(host_name, control_call::again);
}
