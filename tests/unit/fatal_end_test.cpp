// What a fatal end still does before the process ends: the hook set by the recording (its summary
// line, the start request) runs first, the failing thread's context line and the message stay the
// last lines, and the status stays 1 (or SIGABRT with -core), whatever the hook does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "base/fatal_error.h"
#include "base/run_settings.h"
#include "base/status_line.h"
#include "test_support.h"

namespace {
void hook_prints_a_line() { print_line("what was written"); }

void hook_sets_its_own_context() {
  set_fatal_context("control interface (receiver:80): connect: Connection refused");
  print_line("section daemon not started again");
}

void hook_fails_fatally() {
  set_fatal_context("the hook's reason");
  fatal_error("the hook's message");
}

struct fatal_end_case {
  const char* name;
  fatal_end_hook hook;
  const char* last_lines;
};

class FatalEnd : public testing::TestWithParam<fatal_end_case> {};

TEST_P(FatalEnd, HookFirstThenTheContextAndTheMessageLast) {
  const fatal_end_case& c = GetParam();
  EXPECT_EXIT(
      {
        set_fatal_end_hook(c.hook);
        set_fatal_context("stream 0 (video, PID 0x1ff): nothing received in 3.0 s");
        fatal_error("SearchStreamId: timeout wait for data");
      },
      testing::ExitedWithCode(1), pes::last_lines(c.last_lines));
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, FatalEnd,
    testing::Values(
        fatal_end_case{"none", nullptr,
                       "stream 0 (video, PID 0x1ff): nothing received in 3.0 s\n"
                       "SearchStreamId: timeout wait for data"},
        fatal_end_case{"prints_a_line", hook_prints_a_line,
                       "what was written\n"
                       "stream 0 (video, PID 0x1ff): nothing received in 3.0 s\n"
                       "SearchStreamId: timeout wait for data"},
        // The hook's own failure context does not take the place of the error's.
        fatal_end_case{"sets_its_own_context", hook_sets_its_own_context,
                       "section daemon not started again\n"
                       "stream 0 (video, PID 0x1ff): nothing received in 3.0 s\n"
                       "SearchStreamId: timeout wait for data"},
        // A fatal error inside the hook ends the process at once, without waiting for itself.
        fatal_end_case{"fails_fatally", hook_fails_fatally,
                       "the hook's reason\n"
                       "the hook's message\n"
                       "stream 0 (video, PID 0x1ff): nothing received in 3.0 s\n"
                       "SearchStreamId: timeout wait for data"}),
    [](const testing::TestParamInfo<fatal_end_case>& info) { return std::string(info.param.name); });

// "-core", with no image written: the abnormal end is what counts here.
void end_abnormally_without_an_image() {
  const rlimit no_image{0, 0};
  setrlimit(RLIMIT_CORE, &no_image);
  core_on_fatal = true;
}

TEST(FatalEndCore, HookRunsBeforeTheCoreImage) {
  EXPECT_EXIT(
      {
        end_abnormally_without_an_image();
        set_fatal_end_hook(hook_prints_a_line);
        fatal_error("cannot open output file");
      },
      testing::KilledBySignal(SIGABRT), pes::last_lines("what was written\ncannot open output file"));
}
}  // namespace
