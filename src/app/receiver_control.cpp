#include "app/receiver_control.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "app/run_settings.h"
#include "app/sleep_milliseconds.h"
#include "input/receiver_address.h"

bool sectionsd_stopped = false;

namespace {
constexpr char kStopRequest[] = "GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n";
constexpr char kStartRequest[] = "GET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n";
constexpr int kAnswerBytes = 100;
constexpr long kAnswerWaitMilliseconds = 1000;
}  // namespace

void control_sectionsd(const char* host_name) {
  if (no_stop_sectionsd) return;
  in_addr address = lookup_receiver_address(host_name);
  int sock = connect_to_receiver(address, kControlPort);
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
  const char* request = sectionsd_stopped ? kStartRequest : kStopRequest;
  sectionsd_stopped = !sectionsd_stopped;
  // One write of the whole request; the answer is never examined.
  (void)send(sock, request, std::strlen(request), MSG_NOSIGNAL);
  sleep_milliseconds(kAnswerWaitMilliseconds);
  char answer[kAnswerBytes];
  (void)recv(sock, answer, sizeof answer, MSG_DONTWAIT);
  close(sock);
}
