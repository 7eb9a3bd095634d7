// Runs one program of the benchmark and measures it alone: its standard output goes into a pipe
// that this program drains (or, with --files, into files of a folder whose size it watches); once
// the output reaches --bytes, or --seconds have passed, the program gets SIGINT. Prints one line:
//   bytes=B seconds=S cpu=C rss_peak_kb=R rss_quarter_kb=Q rss_end_kb=E voluntary_switches=V user=U system=Y
// (cpu: user + system seconds of the program and its threads, from wait4, also shown apart: the
// system part carries the loopback's work for both ends and varies far more from run to run;
// rss_quarter: the resident size when a quarter of the run was done, rss_end: at the stop, to show
// it stays flat).
//   measure_run [--bytes N] [--seconds S] [--files DIR] [--stderr FILE] -- PROGRAM ARGS...
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
using clock_type = std::chrono::steady_clock;
constexpr int kSampleMilliseconds = 100;
constexpr size_t kDrainChunk = 1 << 20;
constexpr double kGraceSeconds = 30;  // after SIGINT, then SIGKILL

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

struct settings {
  int64_t bytes = 0;
  double seconds = 0;
  std::string files;
  std::string stderr_file = "/dev/null";
  char** program = nullptr;
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: measure_run [--bytes N] [--seconds S] [--files DIR] [--stderr FILE] -- PROGRAM ARGS...\n");
  std::exit(2);
}

settings parse(int argc, char** argv) {
  settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--") {
      if (i + 1 >= argc) usage();
      s.program = argv + i + 1;
      return s;
    }
    if (i + 1 >= argc) usage();
    const char* value = argv[++i];
    if (option == "--bytes") s.bytes = std::atoll(value);
    else if (option == "--seconds") s.seconds = std::atof(value);
    else if (option == "--files") s.files = value;
    else if (option == "--stderr") s.stderr_file = value;
    else usage();
  }
  usage();
}

long resident_kb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* status = std::fopen(path, "r");
  if (status == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(status);
  return kb;
}

int64_t folder_bytes(const std::string& folder) {
  int64_t total = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    struct stat st;
    const std::string path = folder + "/" + entry->d_name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
  }
  closedir(dir);
  return total;
}

pid_t start(const settings& s, int& out) {
  int pipe_ends[2] = {-1, -1};
  if (s.files.empty() && pipe(pipe_ends) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    if (s.files.empty()) {
      dup2(pipe_ends[1], STDOUT_FILENO);
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    } else {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      if (chdir(s.files.c_str()) != 0) _exit(127);
    }
    const int err = open(s.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execvp(s.program[0], s.program);
    _exit(127);
  }
  if (s.files.empty()) close(pipe_ends[1]);
  out = pipe_ends[0];
  return child;
}
}  // namespace

int main(int argc, char** argv) {
  const settings s = parse(argc, argv);
  if (s.bytes <= 0 && s.seconds <= 0) usage();
  int out = -1;
  const auto began = clock_type::now();
  const pid_t child = start(s, out);
  std::vector<uint8_t> chunk(kDrainChunk);
  int64_t bytes = 0;
  long rss_quarter = 0;
  long rss_end = 0;
  bool signalled = false;
  clock_type::time_point signalled_at;
  bool open = out >= 0;  // the pipe, until its end
  double next_rss_sample = 0;  // seconds into the run
  for (;;) {
    if (open) {
      pollfd entry{out, POLLIN, 0};
      if (poll(&entry, 1, kSampleMilliseconds) > 0) {
        const ssize_t n = read(out, chunk.data(), chunk.size());
        if (n > 0) bytes += n;
        if (n == 0) open = false;
      }
    } else {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) break;
      usleep(kSampleMilliseconds * 1000);
    }
    const double elapsed = std::chrono::duration<double>(clock_type::now() - began).count();
    if (!s.files.empty() && !signalled) bytes = folder_bytes(s.files);
    const bool quarter = (s.bytes > 0 && bytes >= s.bytes / 4) || (s.seconds > 0 && elapsed >= s.seconds / 4);
    if (quarter && rss_quarter == 0) rss_quarter = resident_kb(child);
    // Read every 100 ms, not after every read: reading the child's status after every drain made
    // this reader slower than any player and kept the child's pipe fuller than it is in use.
    if (!signalled && elapsed >= next_rss_sample) {
      const long now_rss = resident_kb(child);
      if (now_rss > 0) rss_end = now_rss;
      next_rss_sample = elapsed + kSampleMilliseconds / 1000.0;
    }
    const bool done = (s.bytes > 0 && bytes >= s.bytes) || (s.seconds > 0 && elapsed >= s.seconds);
    if (done && !signalled) {
      kill(child, SIGINT);
      signalled = true;
      signalled_at = clock_type::now();
    }
    if (signalled && std::chrono::duration<double>(clock_type::now() - signalled_at).count() > kGraceSeconds) {
      kill(child, SIGKILL);
    }
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(clock_type::now() - began).count();
  if (!s.files.empty()) bytes = folder_bytes(s.files);
  const double user = seconds_of(usage.ru_utime);
  const double system = seconds_of(usage.ru_stime);
  std::printf(
      "bytes=%lld seconds=%.3f cpu=%.3f rss_peak_kb=%ld rss_quarter_kb=%ld rss_end_kb=%ld voluntary_switches=%ld "
      "user=%.3f system=%.3f\n",
      static_cast<long long>(bytes), seconds, user + system, usage.ru_maxrss, rss_quarter, rss_end, usage.ru_nvcsw,
      user, system);
  return 0;
}
