/*
 * Prints the settings and the computed layout on the text console, then waits for the user. The
 * numbers come straight from Run, so ComputeLayout has to have run first, and the graphics mode
 * must not be set yet. The screen comes before CheckImageFits, so the sizes of an image about to
 * be refused can still be read here.
 */
#include "run/extra_info.h"

#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/screens.h"
#include "context/run.h"
#include "display/display_modes.h"

namespace {

void WriteSize(Console& console, const std::string& name, uint16_t width, uint16_t height) {
  console.WriteText(name);
  console.WriteText(" (");
  console.WriteNumber(width);
  console.WriteText(",");
  console.WriteNumber(height);
  console.WriteText(")");
}

}  // namespace

void ShowExtraInfo(Run& run) {
  Console& console = run.console;
  const RunSettings& settings = run.settings;
  ShowHeading(console, 10, "Extra information");

  console.WriteText("Drawing file      : ");
  WriteSize(console, settings.drawingFile, settings.drawingWidth, settings.drawingHeight);
  console.EndLine();
  console.WriteText("Texture file      : ");
  if (settings.textureFile.empty()) {
    console.WriteText("-");
  } else {
    WriteSize(console, settings.textureFile, settings.textureWidth, settings.textureHeight);
  }
  console.EndLine();
  console.WriteText("Output file       : ");
  console.WriteText(settings.outputFile.empty() ? "-" : settings.outputFile);
  console.EndLine();
  console.WriteText("Vesa-mode         : ");
  console.WriteNumber(settings.videoMode);
  console.WriteText(" (" + ModeName(settings.videoMode) + ")");
  console.EndLine();

  // The border width is the one ComputeLayout wrote back, not necessarily the one asked for: 100
  // beside a 400-pixel drawing on a 640-pixel screen shows as 80.
  const std::pair<std::string_view, int32_t> numbers[] = {
      {"Border width      : ", settings.borderWidth},
      {"Border depth      : ", settings.zeroOffset},
      {"Z-factor          : ", settings.zFactor}};
  for (auto [label, value] : numbers) {
    console.WriteText(label);
    console.WriteNumber(value);
    console.EndLine();
  }
  // The last entry is negated because its label names the absence of the border.
  const std::pair<std::string_view, bool> flags[] = {
      {"Error checking    : ", settings.extraInfo},
      {"Reference points  : ", settings.referencePoints},
      {"Inverted z-axis   : ", settings.invertedZ},
      {"Black/white noise : ", settings.blackWhiteNoise},
      {"No border         : ", !settings.withBorder}};
  for (auto [label, value] : flags) {
    console.WriteText(label);
    console.WriteFlag(value);
    console.EndLine();
  }
  // At most 4 x 65535 each, so they fit WriteNumber.
  console.WriteText("3D image width    : ");
  console.WriteNumber(static_cast<int32_t>(run.layout.imageWidth));
  console.EndLine();
  console.WriteText("3D image height   : ");
  console.WriteNumber(static_cast<int32_t>(run.layout.imageHeight));
  console.EndLine();

  console.EndLine();
  // Anything but Enter that makes the prompt return false ends the run here, before the image is
  // checked or drawn.
  if (!PromptForEnter(console)) EndRun(0);
  console.EndLine();
}
