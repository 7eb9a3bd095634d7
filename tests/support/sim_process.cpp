#include "sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "file_contents.h"

namespace qtest {
namespace {

// A safety net against a simulator that never comes up, not a measurement.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// fork + exec of quorix-sim with `args`; -1 when fork fails. Everything the child needs is
// prepared before the fork, so the child calls only async-signal-safe functions.
pid_t spawn(const std::vector<std::string>& args, bool quiet) {
  std::vector<std::string> all = {QUORIX_SIM_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test (or death-test child) that ends through _exit runs no destructor: the simulator
    // must not outlive it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2) ::close(null);
      }
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_status(status);
}

// The value of "key=..." in the ready file's text, 0 when it is not there (yet).
std::uint16_t port_from(const std::string& ready, const std::string& key) {
  std::istringstream lines(ready);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned port = 0;
    if (std::sscanf(line.c_str(), (key + "=%u").c_str(), &port) == 1 && port <= 0xffff) {
      return static_cast<std::uint16_t>(port);
    }
  }
  return 0;
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, const SimFiles& files) {
  if (files.dir.empty()) {
    own_dir_.emplace();
    dir_ = own_dir_->path();
  } else {
    dir_ = files.dir;
  }
  const std::string ready = dir_ + "/sim.ready";
  std::vector<std::string> all = {"--ts", files.ts, "--port", "0", "--ready-file", ready};
  if (files.event_log) {
    log_ = dir_ + "/sim.log";
    all.insert(all.end(), {"--log", log_});
  }
  all.insert(all.end(), args.begin(), args.end());
  pid_ = spawn(all, false);
  if (pid_ < 0) {
    start_problem_ = "cannot start " QUORIX_SIM_BINARY;
  } else {
    const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
      const std::string text = read_text_file(ready);
      stream_port_ = port_from(text, "stream_port");
      if (stream_port_ != 0) {
        control_port_ = port_from(text, "control_port");
        break;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        start_problem_ = "quorix-sim exited early with " + std::to_string(exit_status(status));
        break;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        stop();
        start_problem_ = "quorix-sim wrote no ready file";
        break;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
  }
  // Without an event log the directory has served its purpose.
  if (!files.event_log && own_dir_) own_dir_->remove();
}

SimProcess::~SimProcess() { stop(); }

int SimProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  const int status = wait_for_exit(pid_);
  pid_ = -1;
  return status;
}

std::string SimProcess::event_log() const { return log_.empty() ? std::string() : read_text_file(log_); }

bool SimProcess::wait_for_log(const std::string& text, std::chrono::seconds limit) const {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (event_log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

int run_sim_to_exit(const std::vector<std::string>& args) {
  const pid_t pid = spawn(args, true);
  if (pid < 0) throw std::runtime_error("cannot start " QUORIX_SIM_BINARY);
  return wait_for_exit(pid);
}

}  // namespace qtest
