#include "app/receiver_control.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/status_file.h"
#include "app/receiver_share.h"
#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/sleep_milliseconds.h"
#include "base/status_line.h"
#include "input/receiver_address.h"

std::atomic<bool> sectionsd_stopped{false};

namespace {
constexpr char kStopRequest[] = "GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n";
constexpr char kStartRequest[] = "GET /control/zapto?startsectionsd HTTP/1.0\r\n\r\n";
constexpr int kAnswerBytes = 100;
constexpr long kAnswerWaitMilliseconds = 1000;
constexpr int kWhoCapacity = 320;
constexpr const char* kNosHint = "; -nos records without stopping the section daemon";

// One exchange at a time: a fatal end in another thread waits for the main thread's exchange to
// finish before it sends the start request, so the receiver gets the requests in order.
std::mutex exchange_mutex;

enum class control_call { opening, closing, again };
enum class exchange_result { sent, lookup_failed, connect_failed, stopped };

// The opening request waits while the run can still be stopped: a stop ends the process before
// anything was recorded.
[[noreturn]] void stopped_before_recording() {
  print_line("stopped while connecting to the control interface: nothing recorded");
  status_file::refresh(recording_state::ended, 0);
  std::exit(0);
}

// Sends one request; a failure leaves its line of context with the calling thread.
exchange_result exchange(const char* host_name, control_call call) {
  std::lock_guard lock(exchange_mutex);
  const bool opening = call == control_call::opening;
  const bool closing = call == control_call::closing;
  in_addr address{};
  if (!find_receiver_address(host_name, address)) return exchange_result::lookup_failed;
  char who[kWhoCapacity];
  std::snprintf(who, sizeof who, "control interface (%s:%d)", host_name, kControlPort);
  int sock = -1;
  switch (open_receiver_connection(address, kControlPort, who, opening, sock)) {
    case connect_result::connected:
      break;
    case connect_result::stopped:
      return exchange_result::stopped;
    case connect_result::failed:
      return exchange_result::connect_failed;
  }
  const char* request = closing ? kStartRequest : kStopRequest;
  // One write of the whole request; a control interface that takes none of it has not been told.
  const size_t length = std::strlen(request);
  if (send(sock, request, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
    set_fatal_context("control interface: send: %s", std::strerror(errno));
    close(sock);
    return exchange_result::connect_failed;
  }
  sectionsd_stopped.store(!closing);
  sleep_milliseconds(kAnswerWaitMilliseconds);
  // The answer is never examined: what has arrived is read, without waiting, and dropped.
  char answer[kAnswerBytes];
  (void)recv(sock, answer, sizeof answer, MSG_DONTWAIT);
  close(sock);
  return exchange_result::sent;
}

// The start request, unless another recorder of the receiver still records: the section daemon
// then stays stopped for it, and the last one to end starts it.
exchange_result start_request_if_last(const char* host_name) {
  const leaving_receiver_share leaving;
  if (leaving.last()) return exchange(host_name, control_call::closing);
  sectionsd_stopped.store(false);
  print_line("section daemon left stopped: another recorder of %s is running", host_name);
  return exchange_result::sent;
}

const char* failure_message(exchange_result result) {
  return result == exchange_result::lookup_failed ? kLookupFailedMessage : kConnectFailedMessage;
}

// A failure of the opening request ends the run (nothing is recorded yet), with a hint at the
// option that does without the control interface; a failure of a later one is reported only:
// the recording goes on or is complete, and its status stays.
void add_nos_hint(exchange_result result) {
  if (result != exchange_result::connect_failed) return;
  const std::string context = fatal_context_of_this_thread();
  set_fatal_context("%s%s", context.c_str(), kNosHint);
}

void send_control_request(const char* host_name, control_call call) {
  const exchange_result result =
      call == control_call::closing ? start_request_if_last(host_name) : exchange(host_name, call);
  if (result == exchange_result::sent) return;
  if (result == exchange_result::stopped) stopped_before_recording();
  if (call == control_call::opening) {
    add_nos_hint(result);
    fatal_error(failure_message(result));
  }
  print_fatal_context();
  print_line("%s", failure_message(result));
}
}  // namespace

void control_sectionsd(const char* host_name) {
  if (no_stop_sectionsd) return;
  if (!sectionsd_stopped.load()) join_receiver_share(host_name);
  send_control_request(host_name, sectionsd_stopped.load() ? control_call::closing : control_call::opening);
}

control_answer try_stopping_sectionsd(const char* host_name, const char** message) {
  if (no_stop_sectionsd) return control_answer::sent;
  const exchange_result result = exchange(host_name, control_call::opening);
  if (result == exchange_result::sent) return control_answer::sent;
  if (result == exchange_result::stopped) return control_answer::stopped;
  add_nos_hint(result);
  *message = failure_message(result);
  return control_answer::failed;
}

void stop_sectionsd_again(const char* host_name) {
  if (no_stop_sectionsd) return;
  send_control_request(host_name, control_call::again);
}

void start_sectionsd_before_fatal_end(const char* host_name) {
  if (no_stop_sectionsd) return;
  // Under the lock, so that a stop request the main thread is sending just now goes first.
  std::unique_lock lock(exchange_mutex);
  if (!sectionsd_stopped.load()) return;
  lock.unlock();
  if (start_request_if_last(host_name) == exchange_result::sent) return;
  const std::string why = fatal_context_of_this_thread();
  clear_fatal_context();
  print_line("section daemon not started again: %s", why.c_str());
}
