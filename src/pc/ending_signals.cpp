#include "pc/ending_signals.h"

void InstallEndingSignalHandler(EndingSignalHandler& chain, void (*handler)(int), int flags) {
  chain.handler = handler;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  for (size_t i = 0; i < endingSignalCount; ++i) {
    struct sigaction& previous = chain.previous[i];
    sigaction(endingSignals[i], nullptr, &previous);
    chain.installed[i] = previous.sa_handler != SIG_IGN;
    if (chain.installed[i]) sigaction(endingSignals[i], &action, nullptr);
  }
}

void PassSignalOn(EndingSignalHandler& chain, int signal) {
  for (size_t i = 0; i < endingSignalCount; ++i) {
    if (endingSignals[i] == signal) sigaction(signal, &chain.previous[i], nullptr);
  }
  raise(signal);
}

void RemoveEndingSignalHandler(EndingSignalHandler& chain) {
  for (size_t i = 0; i < endingSignalCount; ++i) {
    struct sigaction current {};
    sigaction(endingSignals[i], nullptr, &current);
    if (chain.installed[i] && current.sa_handler == chain.handler) {
      sigaction(endingSignals[i], &chain.previous[i], nullptr);
    }
    chain.installed[i] = false;
  }
}
