// quorix-sim: stands in for the satellite receiver so that the recorder
// can be tested without one. Serves the PES of each PID of a transport
// stream file the way the receiver does, plus a stub control interface.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <functional>
#include <vector>
#include <exception>
#include <iostream>
#include <optional>

#include "control_server.h"
#include "event_log.h"
#include "options.h"
#include "ready_file.h"
#include "served_media.h"
#include "socket_util.h"
#include "stop_signal.h"
#include "stream_server.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Blocking and both ways of waiting share this set: a signal that is waited for without being
// blocked could end the process first.
sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Blocked in every thread (threads inherit the mask), taken by sigwait in
// main, so no handler runs at an arbitrary point.
void block_termination_signals() {
  const sigset_t set = termination_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Writing to a connection the client has closed then fails with EPIPE instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
}

// The termination signal, or 0 once seconds have passed without one.
int wait_for_termination_within(double seconds) {
  const sigset_t set = termination_signals();
  const auto whole = static_cast<time_t>(seconds);
  // 2.5 seconds become 2 s and 500000000 ns. A time of 0 only looks for a signal that is already
  // pending.
  timespec timeout{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
  for (;;) {
    const int signal_number = sigtimedwait(&set, nullptr, &timeout);
    if (signal_number > 0) return signal_number;
    // EAGAIN means that the time ran out. After an interruption (EINTR) the wait starts again.
    if (errno == EAGAIN) return 0;
  }
}

int wait_for_termination() {
  const sigset_t set = termination_signals();
  int signal_number = 0;
  // sigwait returns an error number and not a signal, so anything but 0 is tried again.
  while (sigwait(&set, &signal_number) != 0) {
  }
  return signal_number;
}

// Mostly copies options, but delays given in seconds become points in time counted from this call.
// It is therefore called once, when the stream server is made, and not for each session.
sim::SessionSettings session_settings(const sim::Options& options) {
  sim::SessionSettings settings;
  settings.speed = options.speed;
  settings.loop = options.loop;
  settings.pts_shift = options.pts_shift;
  settings.close_after_seconds = options.close_after_seconds;
  settings.close_after_bytes = options.close_after_bytes;
  settings.stall_after_bytes = options.stall_after_bytes;
  settings.reset_at_close = options.reset_at_close;
  settings.stall_for_seconds = options.stall_for_seconds;
  if (options.down_after_seconds) {
    const auto seconds = [](double s) {
      return std::chrono::duration_cast<sim::SteadyClock::duration>(std::chrono::duration<double>(s));
    };
    const auto up = seconds(*options.down_after_seconds);
    const auto down = seconds(options.down_for_seconds);
    auto from = sim::SteadyClock::now() + up;
    // Up and down times alternate, starting with up: 5 s up, 2 s down and three times give windows
    // at 5 to 7, 12 to 14 and 19 to 21 s.
    for (std::uint64_t i = 0; i < options.down_times; ++i, from += up + down) {
      settings.down_windows.push_back({from, from + down});
    }
  }
  settings.garbage_bytes = options.garbage_bytes;
  settings.udp_payload = options.udp_payload;
  settings.udp_faults.drop_every = options.udp_drop_every;
  settings.udp_faults.reorder_every = options.udp_reorder_every;
  settings.udp_faults.short_every = options.udp_short_every;
  settings.udp_faults.duplicate_every = options.udp_duplicate_every;
  settings.udp_faults.stray_every = options.udp_stray_every;
  settings.udp_faults.foreign_first = options.udp_foreign_first;
  settings.udp_faults.restart_from = options.udp_restart_from;
  settings.udp_faults.restart_to = options.udp_restart_to;
  settings.audio_pes_carry = options.audio_pes_carry;
  settings.bind_address = options.bind_address;
  settings.stream_id_overrides = options.stream_id_overrides;
  for (const auto& [pid, seconds] : options.pid_late_seconds) {
    settings.pid_late_until[pid] = sim::SteadyClock::now() + std::chrono::duration_cast<sim::SteadyClock::duration>(
                                                                   std::chrono::duration<double>(seconds));
  }
  settings.timestamp_faults = options.timestamp_faults;
  settings.corrupt_one_in = options.corrupt_one_in;
  settings.corrupt_seed = options.corrupt_seed;
  return settings;
}

// Signals are blocked before any thread starts, because threads inherit the mask at their
// creation. log, media and stop are declared ahead of the servers that are given them, so they are
// destroyed after those servers.
int run(const sim::Options& options) {
  block_termination_signals();
  sim::EventLog log(options.log_path);
  const sim::ServedMedia media = sim::ServedMedia::load(options.ts_path, log);
  sim::StopSignal stop;

  // A late port is bound at once (its number goes into the ready file) and refuses connections
  // until it listens.
  const bool streams_late = options.streams_late_seconds > 0;
  const bool control_late = options.control_port && options.control_late_seconds > 0;
  sim::UniqueFd stream_listener = sim::bind_tcp(options.bind_address, options.stream_port);
  if (!streams_late) sim::start_listening(stream_listener.get());
  // The listener is moved into the stream server below, so its plain number is kept for opening a
  // late port. The server remains the owner; nothing may close this copy.
  const int stream_socket = stream_listener.get();
  const std::uint16_t stream_port = sim::local_port(stream_listener.get());
  std::optional<sim::ControlServer> control;
  std::uint16_t control_port = 0;
  int control_socket = -1;
  sim::UniqueFd unanswered_listener, queue_filler;
  // An unanswered control port that is not late gets no ControlServer at all: its accept queue is
  // filled, so that a client trying to connect gets no answer.
  if (options.control_port && options.control_unanswered && !control_late) {
    unanswered_listener = sim::listen_tcp(options.bind_address, *options.control_port);
    control_port = sim::local_port(unanswered_listener.get());
    queue_filler = sim::fill_accept_queue(unanswered_listener.get());
  } else if (options.control_port) {
    sim::UniqueFd control_listener = sim::bind_tcp(options.bind_address, *options.control_port);
    control_socket = control_listener.get();
    if (!control_late) {
      sim::start_listening(control_socket);
    } else if (options.control_unanswered) {
      queue_filler = sim::fill_accept_queue(control_socket);
    }
    // Read back from the socket, because asking for port 0 lets the system choose the number.
    control_port = sim::local_port(control_socket);
    // The server is made here even for a late port, but serves nothing before start().
    control.emplace(std::move(control_listener), options.control_log_path, log, stop);
  }
  sim::StreamServer streams(std::move(stream_listener), media, session_settings(options), log,
                            stop);
  if (!streams_late) streams.start();
  if (control && !control_late) control->start();
  log.write("listening on " + options.bind_address + ": stream port " +
            std::to_string(stream_port) + ", control port " +
            (control_port != 0 ? std::to_string(control_port) : std::string("off")) +
            (options.control_unanswered ? " (unanswered)" : ""));
  // Comes after the start of every server that is not late, so whoever waits for this file can use
  // those ports at once.
  if (!options.ready_file_path.empty()) {
    sim::write_ready_file(options.ready_file_path, stream_port, control_port);
  }

  // The late ports open in the order of their delays.
  struct late_port {
    // Counted from the moment the waiting below begins, not from the start of the program.
    double seconds;
    std::function<void()> open;
  };
  std::vector<late_port> late;
  if (streams_late) {
    // The openers hold references to locals of this function and may run only while it does.
    late.push_back({options.streams_late_seconds, [&] {
                      sim::start_listening(stream_socket);
                      streams.start();
                    }});
  }
  if (control_late) {
    late.push_back({options.control_late_seconds, [&] {
                      if (queue_filler.valid()) {
                        // The connection that filled the queue goes before the server sees it.
                        queue_filler = sim::UniqueFd();
                        sockaddr_in peer{};
                        // Closed again at the end of this block. This has to happen before
                        // control->start(), or the server could take this connection as its first
                        // client.
                        sim::UniqueFd filled = sim::accept_nonblocking(control_socket, peer);
                      }
                      sim::start_listening(control_socket);
                      control->start();
                    }});
  }
  // Sorting lets each wait be the difference to the one before: delays of 5 and 2 s become waits
  // of 2 and then 3 s, and equal delays open one right after the other.
  std::sort(late.begin(), late.end(), [](const late_port& a, const late_port& b) { return a.seconds < b.seconds; });
  double waited = 0;
  int signal_number = 0;
  for (const late_port& port : late) {
    signal_number = wait_for_termination_within(port.seconds - waited);
    // A signal during the delays leaves the remaining ports closed and also skips the wait below,
    // as it has already been taken.
    if (signal_number != 0) break;
    waited = port.seconds;
    log.write("a late port opens after " + std::to_string(port.seconds) + " s");
    port.open();
  }
  if (signal_number == 0) signal_number = wait_for_termination();
  log.write("signal " + std::to_string(signal_number) + ": shutting down");
  // Asked for before the destructors run, so that both servers begin to stop together and are not
  // stopped one after the other.
  stop.request();
  return 0;  // the servers' destructors join their threads
}

}  // namespace

int main(int argc, char** argv) {
  const sim::ParsedOptions parsed = sim::parse_options(argc, argv);
  // Help that was asked for goes to standard output with status 0; after a usage error the same
  // text goes to standard error with status 2.
  if (parsed.help) {
    std::cout << sim::usage_text(argv[0]);
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "quorix-sim: " << parsed.error << "\n" << sim::usage_text(argv[0]);
    return kExitUsage;
  }
  // Start-up failures, such as a log file that cannot be opened, arrive here as exceptions and
  // give status 1. Servers already made are destroyed on the way.
  try {
    return run(*parsed.options);
  } catch (const std::exception& e) {
    std::cerr << "quorix-sim: " << e.what() << "\n";
    return kExitError;
  }
}
