/*
 * Runs the simulator as a child process and learns its stream port from the ready file. The
 * constructor forks, then polls until a port appears, the child ends or the time limit passes. The
 * destructor terminates and reaps a child still held in pid_.
 */
#include "sim_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace rx {
namespace {
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kPollStep = std::chrono::milliseconds(5);

int read_stream_port(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    int port = 0;
    if (std::sscanf(line.c_str(), "stream_port=%d", &port) == 1) return port;
  }
  // A missing file and one without the port line both give 0, so the caller keeps polling.
  return 0;
}
}  // namespace

SimProcess::SimProcess(const std::string& dir, const std::vector<std::string>& extra_options) {
  const std::string ready = dir + "/sim.ready";
  std::vector<std::string> args = {QUORIX_SIM_BINARY, "--ts", QUORIX_SAMPLE_TS, "--bind", "127.0.0.1",
                                   "--port", "0", "--ready-file", ready, "--log", dir + "/sim.log"};
  args.insert(args.end(), extra_options.begin(), extra_options.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must stay unchanged until execv.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A test process that ends through the recorder's fatal path runs no destructor: the
    // simulator must not outlive it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would come.
    if (getppid() != parent) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid_ < 0) return;
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < limit) {
    stream_port_ = read_stream_port(ready);
    if (stream_port_ > 0) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped; -1 keeps the destructor from signalling a reused pid.
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

SimProcess::~SimProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace rx
