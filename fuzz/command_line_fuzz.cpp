// Whole runs from any command line: the input's words (cut at NUL and newline) are the
// arguments, with pictures of every kind present in the current directory so that the options
// are reached and drawn. A last word that starts with "#" is not an argument: its other bytes
// are the keys typed at the prompts and after the beep; when they run out a wait gets Esc.
//
// Every run must end on the text screen with an exit code the program can give, a layout that
// fits the screen whenever it drew, nothing beyond the frame, and a capture that reads back as
// the image on the screen.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pcx/pcx_format.h"
#include "support/pcx_fixtures.h"

namespace {

// The pictures a command line can name: a drawing, textures of even and odd width (one without
// a palette trailer), sizes of 0 and 65535, and files that fail the header tests.
void WritePictures(const ScopedTempDir& dir) {
  auto depth = [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 40 + y * 7); };
  dir.Write("D.PCX", EncodePcx(MakePicture(8, 6, depth)));
  dir.Write("T.PCX", EncodePcx(MakePicture(16, 16, depth)));
  PcxFileOptions noTrailer;
  noTrailer.withPalette = false;
  dir.Write("O.PCX", EncodePcx(MakePicture(7, 9, depth), noTrailer));
  dir.Write("Z.PCX", EncodePcx(MakePicture(0, 4, depth)));
  dir.Write("Y.PCX", EncodePcx(MakePicture(4, 0, depth)));
  PcxHeader huge;
  huge.manufacturer = pcxManufacturer;
  huge.encoding = 1;
  huge.bitsPerPixel = 8;
  huge.nPlanes = 1;
  huge.xmax = huge.ymax = 65534;
  huge.bytesPerLine = 65535;
  std::array<uint8_t, pcxHeaderSize> header = huge.ToBytes();
  std::vector<uint8_t> hugeFile(header.begin(), header.end());
  hugeFile.insert(hugeFile.end(), {0xFF, 9, 0xFF, 200, 3, 4});
  dir.Write("H.PCX", hugeFile);
  PcxFileOptions notPcx;
  notPcx.manufacturer = 11;
  dir.Write("N.PCX", EncodePcx(MakePicture(8, 6, depth), notPcx));
  PcxFileOptions fourBits;
  fourBits.bitsPerPixel = 4;
  dir.Write("F.PCX", EncodePcx(MakePicture(8, 6, depth), fourBits));
}

// The pixel the capture must hold for image position (x, y): what GetImagePixel read there.
uint8_t ScreenPixel(const TestMachine& m, uint32_t x, uint32_t y) {
  const ImageLayout& layout = m.run.layout;
  uint32_t sx = static_cast<uint16_t>(x + layout.originX);
  uint32_t sy = static_cast<uint16_t>(y + layout.originY);
  if (sx >= m.run.screen.width || sy >= m.run.screen.height) return 0;
  return m.pc.video.displayMemory()[sy * m.run.screen.width + sx];
}

void RequireCaptureIsTheImage(const TestMachine& m, const std::vector<uint8_t>& capture) {
  const ImageLayout& layout = m.run.layout;
  Require(capture.size() >= pcxHeaderSize + pcxPaletteSize, "capture holds header and trailer");
  Require(capture[capture.size() - pcxPaletteSize] == pcxPaletteMarker, "capture trailer marked");
  PcxHeader header = PcxHeader::FromBytes(capture.data(), capture.size());
  Require(header.Test() == PcxOk, "capture passes the header tests");
  Require(header.width() == static_cast<uint16_t>(layout.imageWidth) &&
              header.height() == static_cast<uint16_t>(layout.imageHeight),
          "capture has the image's size");
  Require(header.bytesPerLine == evenWidth(layout.imageWidth), "capture rows of the even width");
  PcxDecoder decoder(header, header.height());
  uint32_t rows = 0;
  decoder.Feed(
      capture.data() + pcxHeaderSize, capture.size() - pcxHeaderSize - pcxPaletteSize,
      [&](uint32_t x, uint32_t y, uint8_t value) {
        Require(value == ScreenPixel(m, x, y), "capture pixel is the screen's");
      },
      [&](uint32_t) { ++rows; });
  Require(rows == layout.imageHeight, "capture holds every row");
}

void RequireSoundEnd(TestMachine& m, SandboxFiles& files, int exitCode) {
  Require(exitCode == 0 || exitCode == 1 || exitCode == ENOENT, "an exit code of the program");
  Require(!m.pc.video.graphicsMode(), "ended in text mode");
  Require(m.frontend.modes.empty() || m.frontend.modes.back() == Video::textMode,
          "frontend told of the text mode");
  const TextScreen& text = m.pc.video.text;
  Require(text.cursorColumn >= 1 && text.cursorColumn <= TextScreen::columns &&
              text.cursorRow >= 1 && text.cursorRow <= TextScreen::rows,
          "cursor on the screen");
  const RunSettings& settings = m.run.settings;
  Require(settings.zFactor >= 1 && settings.zFactor <= 255, "zFactor 1 to 255");
  Require(settings.zeroOffset <= 255 / settings.zFactor, "zero offset a depth level");
  if (m.frontend.modes.empty()) return;
  const ImageLayout& layout = m.run.layout;
  Require(settings.borderWidth >= 1, "a pattern strip to copy from");
  Require(layout.originX + layout.imageWidth <= m.run.screen.width &&
              layout.originY + layout.imageHeight <= m.run.screen.height,
          "the image fits the screen");
  Require(NothingBeyondTheFrame(m.pc.video, size_t{m.run.screen.width} * m.run.screen.height),
          "nothing beyond the frame");
  for (const auto& [name, bytes] : files.created) RequireCaptureIsTheImage(m, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SandboxFiles files;
  static FuzzMachine machine(&files);
  static bool picturesWritten = false;
  if (!picturesWritten) {
    WritePictures(machine.dir());
    picturesWritten = true;
  }
  std::vector<std::string> arguments;
  if (size > 0) arguments = SplitWords(data, size);
  std::string keys;
  if (!arguments.empty() && arguments.back().starts_with('#')) {
    keys = arguments.back().substr(1);
    arguments.pop_back();
  }

  machine.Reset(arguments);
  files.created.clear();
  TestMachine& m = *machine;
  m.frontend.keys.assign(keys.begin(), keys.end());
  int exitCode = m.RunToEnd();
  RequireSoundEnd(m, files, exitCode);
  // What this input made is given back before the next one, or libFuzzer takes it for a leak.
  machine.Reset({});
  files.created.clear();
  return 0;
}
