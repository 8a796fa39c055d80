#include "pc/ending_signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// Whether `signal`, raised in a child process with its default action, ends that process: the
// kernel's own answer, against which the list is checked. A stop signal only stops it.
bool DefaultActionEnds(int signal) {
  pid_t child = fork();
  if (child == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

TEST(EndingSignals, AreEveryCatchableSignalWhoseDefaultActionEndsTheProgram) {
  int checked = 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    // The C library keeps a few real-time signals below SIGRTMIN to itself.
    struct sigaction current {};
    if (signal == SIGKILL || signal == SIGSTOP || sigaction(signal, nullptr, &current) != 0) {
      EXPECT_FALSE(IsEndingSignal(signal)) << signal;
      continue;
    }
    EXPECT_EQ(IsEndingSignal(signal), DefaultActionEnds(signal))
        << signal << " " << strsignal(signal);
    ++checked;
  }
  // Every signal the system numbers but a handful: the loop did reach the real-time ones.
  EXPECT_GT(checked, SIGRTMAX - 8);
}

}  // namespace
