/*
 * Runs quorix-sim as a child process and reaps it. The constructor starts it with a ready file in
 * a temporary directory, polls for that file and takes the two ports from its text; the event log
 * is read from the same directory. pid_ tells whether a child is still to be waited for: stop()
 * clears it after reaping, so the destructor stops only a simulator that is still running.
 * run_sim_to_exit serves runs that end by themselves.
 */
#include "sim_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace simtest {
namespace {

// Generous: only a hung or crashed simulator should ever reach it.
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

pid_t spawn(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  std::string program = QUORIX_SIM_BINARY;
  argv.push_back(program.data());
  // posix_spawn wants writable char pointers, so argv points into these copies, which must stay
  // unchanged until the call is over.
  std::vector<std::string> copies(args);
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// A death by signal is reported as a shell does it: SIGKILL (9) gives 137, which cannot be taken
// for a status of 0.
int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::uint16_t port_from(const std::string& ready, const std::string& key) {
  std::istringstream lines(ready);
  std::string line;
  while (std::getline(lines, line)) {
    // The equals sign is part of the match, so a longer key with the same beginning is not taken.
    if (line.rfind(key + "=", 0) == 0) {
      return static_cast<std::uint16_t>(std::stoul(line.substr(key.size() + 1)));
    }
  }
  throw std::runtime_error("ready file lacks " + key + ": " + ready);
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/quorix-sim-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& ts_path) {
  const std::string ready = dir_.file("ready");
  std::vector<std::string> all = {"--ts",         ts_path, "--port", "0", "--ready-file",
                                  ready,          "--log", dir_.file("events.log")};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = spawn(all, false);
  const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
  while (!std::filesystem::exists(ready)) {
    int status = 0;
    // WNOHANG gives 0 while the child runs. Its pid means that it has ended and is reaped, so pid_
    // must no longer name it.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("quorix-sim exited early with " +
                               std::to_string(exit_status(status)));
    }
    if (std::chrono::steady_clock::now() > give_up) {
      // A constructor that throws runs no destructor, so the child has to be stopped here or it
      // would outlive the test.
      stop();
      throw std::runtime_error("quorix-sim wrote no ready file");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  const std::string text = read_text_file(ready);
  stream_port_ = port_from(text, "stream_port");
  control_port_ = port_from(text, "control_port");
}

SimProcess::~SimProcess() {
  if (pid_ > 0) {
    EXPECT_EQ(stop(), 0) << "quorix-sim should end cleanly on SIGTERM\n" << event_log();
  }
}

int SimProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  int status = 0;
  // A signal to the test process can interrupt the wait; without the retry the child would stay
  // unreaped and its status unknown.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return exit_status(status);
}

std::string SimProcess::event_log() const { return read_text_file(dir_.file("events.log")); }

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
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return exit_status(status);
}

}  // namespace simtest
