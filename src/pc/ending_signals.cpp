#include "pc/ending_signals.h"

#include <algorithm>
#include <iterator>

namespace {

// The ending signals below the real-time ones, in Linux's numbering. SIGABRT and the faults
// (SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS) come from the program itself; their handlers
// still put the terminal back and remove a half-written file before the default action ends it.
constexpr int namedEndingSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,
};

}  // namespace

bool IsEndingSignal(int signal) {
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) return true;
  return std::find(std::begin(namedEndingSignals), std::end(namedEndingSignals), signal) !=
         std::end(namedEndingSignals);
}

void InstallEndingSignalHandler(EndingSignalHandler& chain, void (*handler)(int), int flags) {
  chain.handler = handler;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!IsEndingSignal(signal)) continue;
    struct sigaction& previous = chain.previous[signal];
    sigaction(signal, nullptr, &previous);
    chain.installed[signal] = previous.sa_handler != SIG_IGN;
    if (chain.installed[signal]) sigaction(signal, &action, nullptr);
  }
}

void PassSignalOn(EndingSignalHandler& chain, int signal) {
  // Whether or not the handler is still installed: once removed beneath a later one, it is
  // still reached through that one and must hand the signal on all the same.
  if (signal > 0 && signal < NSIG) sigaction(signal, &chain.previous[signal], nullptr);
  raise(signal);
}

void RemoveEndingSignalHandler(EndingSignalHandler& chain) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!chain.installed[signal]) continue;
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == chain.handler) sigaction(signal, &chain.previous[signal], nullptr);
    chain.installed[signal] = false;
  }
}
