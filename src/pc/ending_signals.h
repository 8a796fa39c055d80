#pragma once

#include <csignal>
#include <cstddef>
#include <iterator>

// Every signal whose default action ends the program and that may come while it runs.
inline constexpr int endingSignals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGABRT,
                                        SIGSEGV, SIGBUS, SIGFPE,  SIGILL};
inline constexpr size_t endingSignalCount = std::size(endingSignals);

// One handler put in place for every ending signal, over what was there before. Handlers put in
// place later nest over it and pass each signal on to it, and it passes the signal on to what
// came before, so that each layer cleans up what it owns (a temporary file, the terminal) and the
// signal still ends the program with its own exit status. A handler can reach no object: each
// user keeps one of these in static storage.
struct EndingSignalHandler {
  void (*handler)(int) = nullptr;
  struct sigaction previous[endingSignalCount] {};
  bool installed[endingSignalCount]{};
};

// Puts `handler` in place of every ending signal's action, except where the signal is ignored
// (nohup, a background job): it stays ignored. `flags` are the action's sa_flags.
void InstallEndingSignalHandler(EndingSignalHandler& chain, void (*handler)(int), int flags);
// Async-signal-safe: puts back the action `signal` had before the handler and raises the signal
// again, to be delivered with that action as soon as the handler returns.
void PassSignalOn(EndingSignalHandler& chain, int signal);
// Puts back the earlier actions where the handler is still in place; where a later handler has
// been put over it, that one stays, and this one then only passes the signal on.
void RemoveEndingSignalHandler(EndingSignalHandler& chain);
