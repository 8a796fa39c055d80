/*
 * Ends a run from the middle of its work: the screen is put back to text, the closing or error
 * text is shown, and EndRun throws the exit code up to its catcher. LeaveGraphics must come first,
 * as the messages are written to the text screen.
 */
#include "context/run_end.h"

#include <cstring>

#include "console/screens.h"

namespace {

constexpr uint8_t escapeKey = 27;

}  // namespace

void LeaveGraphics(Run& run) {
  run.console.RestoreTextMode();
  run.console.ToneOff();
  // Loaded after the mode is set, since setting a text mode brings back the adapter's own font.
  RestoreTextFont(run.pc, run.savedFont);
}

void ShowBanner(Run& run) {
  ShowClosingBanner(run.console);
  run.console.EndLine();
  run.console.EndLine();
}

void PollEscape(Run& run) {
  if (!run.console.KeyWaiting()) return;
  if (run.console.NextKey() != escapeKey) return;
  LeaveGraphics(run);
  ShowBanner(run);
  EndRun(0);
}

void FailFile(Run& run, const std::string& name, int error) {
  if (run.pc.video.graphicsMode()) LeaveGraphics(run);
  ShowErrorHeader(run.console);
  run.console.WriteText("Error with file '" + name + "': " + std::strerror(error) + " (error " +
                        std::to_string(error) + ").");
  run.console.EndLine();
  // An exit status holds 8 bits; every error number of this system fits, but never report 0.
  EndRun(error > 0 && error < 256 ? error : 1);
}
