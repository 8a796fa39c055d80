#pragma once

#include <csignal>

// Whether the default action of `signal` ends the program and a handler can take it: those another
// process or the system may send at any moment (a hang-up, an interrupt, kill's USR1, a timer, a
// limit on time or file size, a closed pipe, every real-time signal), and those of a fault of the
// program's own, whose handler must then keep to async-signal-safe calls. SIGKILL and SIGSTOP
// cannot be caught; SIGCHLD, SIGCONT, SIGURG and SIGWINCH are ignored by default, and the stop
// signals only stop the program.
bool IsEndingSignal(int signal);

// One handler put in place for every ending signal, over what was there before. Handlers put in
// place later nest over it and pass each signal on to it, and it passes the signal on to what
// came before, so that each layer cleans up what it owns (a temporary file, the terminal) and the
// signal still ends the program with its own exit status. A handler can reach no object: each
// user keeps one of these in static storage.
struct EndingSignalHandler {
  void (*handler)(int) = nullptr;
  // By signal number: the real-time signals take numbers up to NSIG - 1, known only at run time.
  struct sigaction previous[NSIG] {};
  bool installed[NSIG]{};
};

// Puts `handler` in place of every ending signal's action, except where the signal is ignored
// (nohup, a background job, a program that makes it fail a call instead): it stays ignored.
// `flags` are the action's sa_flags.
void InstallEndingSignalHandler(EndingSignalHandler& chain, void (*handler)(int), int flags);
// Async-signal-safe: puts back the action `signal` had before the handler and raises the signal
// again, to be delivered with that action as soon as the handler returns.
void PassSignalOn(EndingSignalHandler& chain, int signal);
// Puts back the earlier actions where the handler is still in place; where a later handler has
// been put over it, that one stays, and this one then only passes the signal on.
void RemoveEndingSignalHandler(EndingSignalHandler& chain);
