// The PCX readers on any file: the probe, a texture tile and the depth-map renderer decode the
// input in a graphics mode, with the layout, the tile's limits, a fault of the file services and
// a key while drawing all chosen by the input's first bytes. Neither reader may draw outside its
// own area or outside the frame, and a fault or Esc must leave the text screen restored.
//
// Input: 16 bytes of set-up (below), then the file.
//   0      mode: index into the six modes
//   1      bit 0 border on, bit 1 inverted z-axis
//   2-3    pattern width: 1 + (word mod 1024)
//   4, 5   image origin: the byte's share of the screen's width and height
//   6      zFactor: 1 + (byte mod 255); 7 the zero colour
//   8, 9   tile left and top
//   10-13  tile maxDx and maxDy, 16 bits each
//   14     the n-th operation on an open file fails (0: none)
//   15     a key at poll (byte and 7Fh): Esc, or "x" when bit 7 is set (0: none)

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pc/vga_tables.h"
#include "pcx/pcx_format.h"
#include "pcx/texture.h"
#include "stereo/depth_map.h"
#include "support/faulty_files.h"

namespace {

constexpr size_t setupSize = 16;
constexpr uint16_t modes[] = {0x13, 0x100, 0x101, 0x103, 0x105, 0x107};
const std::string fileName = "DRAWING.PCX";

uint16_t Word(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

struct Setup {
  uint16_t mode;
  bool withBorder, invertedZ;
  uint16_t borderWidth;
  uint8_t originShareX, originShareY;
  uint16_t zFactor, zeroColor;
  uint16_t left, top, maxDx, maxDy;
  int failOperation;
  uint8_t key;

  explicit Setup(const uint8_t* s)
      : mode(modes[s[0] % 6]),
        withBorder(s[1] & 1),
        invertedZ(s[1] & 2),
        borderWidth(static_cast<uint16_t>(1 + Word(s + 2) % 1024)),
        originShareX(s[4]),
        originShareY(s[5]),
        zFactor(static_cast<uint16_t>(1 + s[6] % 255)),
        zeroColor(s[7]),
        left(s[8]),
        top(s[9]),
        maxDx(Word(s + 10)),
        maxDy(Word(s + 12)),
        failOperation(s[14]),
        key(s[15]) {}
};

// An area drawn by one reader: w x h picture pixels from image position (x0, y0), each position
// taken in 16 bits like the pixel access, the origin added.
struct DrawnArea {
  uint32_t x0 = 0, y0 = 0, w = 0, h = 0;

  bool Holds(const ImageLayout& layout, uint32_t sx, uint32_t sy) const {
    uint16_t column = static_cast<uint16_t>(sx - layout.originX - x0);
    uint16_t row = static_cast<uint16_t>(sy - layout.originY - y0);
    return column < w && row < h;
  }
};

// Every screen pixel that differs from `before` lies in the area.
void RequireChangesInside(const Video& video, const uint8_t* before, const ImageLayout& layout,
                          const DrawnArea& area, uint32_t width, uint32_t height,
                          const char* what) {
  const uint8_t* now = video.displayMemory();
  for (uint32_t y = 0; y < height; ++y) {
    size_t row = size_t{y} * width;
    if (std::memcmp(now + row, before + row, width) == 0) continue;
    for (uint32_t x = 0; x < width; ++x) {
      if (now[row + x] != before[row + x]) Require(area.Holds(layout, x, y), what);
    }
  }
}

void WriteInputFile(const uint8_t* data, size_t size) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The colour table a tile leaves: the file's last 769 bytes, a marked trailer's 8-bit components
// taken down to 6 bits, the DAC keeping the low 6 bits of an unmarked one; a file too short for
// a trailer keeps the palette the mode switch loaded.
std::array<uint8_t, 768> PaletteAfterTile(const uint8_t* file, size_t size) {
  std::array<uint8_t, 768> palette = DefaultPalette();
  if (size < pcxPaletteSize) return palette;
  const uint8_t* trailer = file + size - pcxPaletteSize;
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = (trailer[0] == pcxPaletteMarker ? trailer[i + 1] >> 2 : trailer[i + 1]) & 0x3F;
  }
  return palette;
}

void Draw(TestMachine& m, const Setup& setup, const PcxHeader& header, const uint8_t* file,
          size_t fileSize) {
  const bool passes = header.Test() == PcxOk;
  Run& run = m.run;
  uint16_t width = 0, height = 0;
  uint16_t result = ProbePcx(run, fileName, width, height);
  Require(result == header.Test(), "probe result is the header test");
  Require(result != PcxOk || (width == header.width() && height == header.height()),
          "probe size is the header's");
  Require(result == PcxOk || (width == 0 && height == 0), "a failed probe gives 0 x 0");

  run.screen.SetMode(setup.mode, run.console);
  const uint32_t sw = run.screen.width, sh = run.screen.height;
  run.layout.originX = static_cast<uint16_t>(setup.originShareX * sw / 256);
  run.layout.originY = static_cast<uint16_t>(setup.originShareY * sh / 256);
  const size_t frame = size_t{sw} * sh;
  static const std::vector<uint8_t> cleared(Video::memorySize, 0);
  static std::vector<uint8_t> before;

  DrawPcxTile(run, setup.left, setup.top, setup.maxDx, setup.maxDy, fileName);
  DrawnArea tile;
  if (passes) {
    tile = {setup.left, setup.top, std::min<uint32_t>(uint32_t{setup.maxDx} + 1, header.width()),
            std::min<uint32_t>(uint32_t{setup.maxDy} + 1, header.height())};
  }
  RequireChangesInside(m.pc.video, cleared.data(), run.layout, tile, sw, sh,
                       "tile drawn in its area");
  Require(m.pc.video.dac() == PaletteAfterTile(file, fileSize), "tile loads the trailer");
  Require(NothingBeyondTheFrame(m.pc.video, frame), "tile drawn beyond the frame");

  before.assign(m.pc.video.displayMemory(), m.pc.video.displayMemory() + frame);
  RenderDepthMap(run, setup.borderWidth, fileName);
  DrawnArea picture;
  if (passes) {
    uint32_t startColumn = setup.withBorder ? 2u * setup.borderWidth : setup.borderWidth;
    uint32_t startRow = setup.withBorder ? setup.borderWidth : 0;
    picture = {startColumn, startRow, header.width(), header.height()};
  }
  RequireChangesInside(m.pc.video, before.data(), run.layout, picture, sw, sh,
                       "picture drawn in its area");
  Require(NothingBeyondTheFrame(m.pc.video, frame), "picture drawn beyond the frame");
}

// A fault or Esc ends the run on the text screen, the frontend told; a fault names the file.
void RequireEndedOnText(TestMachine& m, int exitCode, bool faulted) {
  Require(!m.pc.video.graphicsMode(), "ended in text mode");
  Require(m.frontend.modes.empty() || m.frontend.modes.back() == Video::textMode,
          "frontend told of the text mode");
  if (faulted && exitCode != 0) {
    Require(exitCode == EIO, "exit code is the error");
    Require(m.Row(6).starts_with("Error with file '" + fileName + "': "), "message names the file");
  } else {
    Require(exitCode == 0, "Esc ends with 0");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FaultyFiles files;
  static FuzzMachine machine(&files);
  if (size < setupSize) return 0;
  const Setup setup(data);
  const uint8_t* file = data + setupSize;
  const size_t fileSize = size - setupSize;
  WriteInputFile(file, fileSize);

  machine.Reset({});
  files.faults = FaultyFiles::Faults{};
  files.faults.failOperationNumber = setup.failOperation;
  files.operations = files.reads = files.writes = files.opens = files.closes = 0;
  TestMachine& m = *machine;
  m.run.settings.withBorder = setup.withBorder;
  m.run.settings.invertedZ = setup.invertedZ;
  m.run.settings.zFactor = setup.zFactor;
  m.run.settings.zeroOffset = static_cast<uint16_t>(setup.zeroColor / setup.zFactor);
  if (setup.key != 0) {
    m.frontend.keysAtPoll[setup.key & 0x7F] = {static_cast<uint8_t>(setup.key & 0x80 ? 'x' : 27)};
  }

  try {
    Draw(m, setup, PcxHeader::FromBytes(file, fileSize), file, fileSize);
  } catch (const RunEnded& ended) {
    RequireEndedOnText(m, ended.exitCode, setup.failOperation != 0);
  }
  if (m.pc.video.graphicsMode()) m.run.console.RestoreTextMode();
  // What this input made is given back before the next one, or libFuzzer takes it for a leak.
  machine.Reset({});
  return 0;
}
