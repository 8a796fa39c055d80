/*
 * Carries one run from the command line to the saved picture and back to the text screen.
 * MakeStereogram calls the steps in a fixed order, each relying on what earlier ones left in Run.
 * A step that ends the run early throws RunEnded, which RunProgram turns into the exit code;
 * running out of memory is caught there too.
 */
#include "run/program.h"

#include <cerrno>
#include <new>

#include "console/screens.h"
#include "context/run_end.h"
#include "pcx/capture.h"
#include "run/extra_info.h"
#include "run/layout.h"
#include "run/settings.h"
#include "stereo/border.h"
#include "stereo/depth_map.h"
#include "stereo/pattern_strip.h"

namespace {

constexpr uint16_t mode320x200 = 0x13;

void StartUp(Run& run) {
  run.console.IgnoreBreak();
  SaveTextFont(run.pc, run.savedFont);
}

void ShowHelpScreen(Run& run) {
  ShowClosingBanner(run.console);
  ShowHelp(run.console);
  EndRun(0);
}

void ShowVersion(Run& run) {
  run.console.WriteText("KALDRIX " KALDRIX_VERSION);
  run.console.EndLine();
  EndRun(0);
}

void CheckDisplay(Run& run) {
  // Mode 0x13 is the one mode let through without a VESA driver.
  if (run.settings.videoMode == mode320x200 || run.screen.VesaPresent()) return;
  ShowErrorHeader(run.console);
  run.console.WriteText("No vesa driver installed!");
  run.console.EndLine();
  ExitWithError();
}

void Beep(Console& console) {
  console.ToneOn(500);
  console.Pause(20);
  console.ToneOff();
}

void SaveOnRequest(Run& run) {
  const std::string& outputFile = run.settings.outputFile;
  // A named output file is saved at once, without waiting for a key; otherwise one key is read,
  // and only P saves.
  if (!outputFile.empty()) {
    SaveScreenPcx(run, outputFile);
    return;
  }
  uint8_t key = run.console.NextKey();
  if (key == 'P' || key == 'p') SaveNumberedCapture(run);
}

// After the banner, what the run drew other than its files promised, and where it saved.
void ShowWarnings(Run& run) {
  for (const std::string& warning : run.warnings) {
    run.console.WriteText(warning);
    run.console.EndLine();
  }
}

void BackToText(Run& run) {
  run.console.RestoreTextMode();
  RestoreTextFont(run.pc, run.savedFont);
  ShowBanner(run);
  ShowWarnings(run);
}

void MakeStereogram(Run& run) {
  StartUp(run);
  uint16_t request = ParseCommandLine(run);
  // Neither of these calls comes back, since both finish with EndRun, so no return is needed.
  if (request == commandLineHelp) ShowHelpScreen(run);
  if (request == commandLineVersion) ShowVersion(run);
  // Needs the texture's width from the command line step, and must precede ComputeLayout: a width
  // left at 0 would make CheckImageFits refuse the image.
  SetDefaultBorderWidth(run.settings);
  CheckDisplay(run);
  run.screen.InitMode(run.settings.videoMode);
  ComputeLayout(run);
  if (run.settings.extraInfo) ShowExtraInfo(run);
  // Checked before SetMode, so that the message appears on the text screen.
  CheckImageFits(run);
  run.screen.SetMode(run.settings.videoMode, run.console);
  DrawImage(run);
  Beep(run.console);
  SaveOnRequest(run);
  BackToText(run);
}

// The text screen back and the error said, with the system's number for it as the exit code, as
// for a file that failed. Nothing here asks for memory.
int EndOutOfMemory(Run& run) {
  // Memory may run out before or after the graphics mode is set, so the mode is asked for first.
  if (run.pc.video.graphicsMode()) LeaveGraphics(run);
  ShowErrorHeader(run.console);
  run.console.WriteText("Out of memory (error 12).");
  run.console.EndLine();
  return ENOMEM;
}

}  // namespace

void SetDefaultBorderWidth(RunSettings& settings) {
  if (settings.borderWidth != 0) return;
  settings.borderWidth = settings.textureFile.empty() ? 100 : settings.textureWidth;
}

void DrawImage(Run& run) {
  const RunSettings& settings = run.settings;
  // Pixels are copied from left to right, so the strip they start from has to be there first.
  FillPatternStrip(run);
  if (settings.withBorder) DrawBorder(run);
  RenderDepthMap(run, settings.borderWidth, settings.drawingFile);
  if (settings.withBorder) DrawRightBorder(run);
  if (settings.referencePoints) {
    // Moves the layout's origin up, so it comes after the image is drawn and before the marks.
    ReserveMarkRows(run);
    DrawReferenceMarks(run);
  }
}

int RunProgram(Run& run) {
  try {
    MakeStereogram(run);
    return 0;
  } catch (const RunEnded& ended) {
    return ended.exitCode;
  } catch (const std::bad_alloc&) {
    return EndOutOfMemory(run);
  }
}
