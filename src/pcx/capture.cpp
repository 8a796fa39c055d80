#include "pcx/capture.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/palette.h"
#include "pcx/pcx_format.h"
#include "run/run_end.h"

namespace {

constexpr int lastCaptureNumber = 32767;  // the automatic names count with a 16-bit signed number
constexpr uint8_t longestRun = 63;

PcxHeader CaptureHeader(const Run& run) {
  PcxHeader header;
  header.manufacturer = pcxManufacturer;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xmax = static_cast<uint16_t>(run.layout.imageWidth - 1);
  header.ymax = static_cast<uint16_t>(run.layout.imageHeight - 1);
  // The resolution fields hold the screen's size in pixels, not dots per inch.
  header.hDpi = run.screen.width;
  header.vDpi = run.screen.height;
  header.nPlanes = 1;
  header.bytesPerLine = static_cast<uint16_t>(evenWidth(run.layout.imageWidth));
  header.hScreenSize = run.screen.width;
  header.vScreenSize = run.screen.height;
  return header;
}

void WriteOrFail(Run& run, DosFile& file, const std::string& name, const uint8_t* data,
                 size_t size) {
  if (int error = file.Write(data, size); error != 0) FailFile(run, name, error);
}

// The 6-bit DAC components widened to the 8 bits a PCX trailer holds.
std::array<uint8_t, pcxPaletteSize> PaletteTrailer(Run& run) {
  PaletteData entries;
  ReadPalette(run.pc, entries);
  std::array<uint8_t, pcxPaletteSize> trailer;
  trailer[0] = pcxPaletteMarker;
  for (size_t i = 0; i < entries.size(); ++i) {
    trailer[i + 1] = static_cast<uint8_t>(entries[i] << 2);
  }
  return trailer;
}

// A value with both top bits set would read as a count byte, so even a single one is coded as a
// run of one. The count byte is always stored and then kept or overwritten by the value: in a
// row of noise, a branch on the value would go either way at random.
uint8_t* EmitRun(uint8_t* out, uint8_t value, uint32_t count) {
  size_t counted = (count > 1) | (value >= 0xC0);
  out[0] = static_cast<uint8_t>(0xC0 + count);
  out[counted] = value;
  return out + 1 + counted;
}

}  // namespace

void EncodePcxRow(const uint8_t* row, size_t count, std::vector<uint8_t>& coded) {
  // No pixel takes more than two bytes of code; the codes go straight into that room.
  size_t start = coded.size();
  coded.resize(start + 2 * count);
  uint8_t* out = coded.data() + start;
  int previous = -1;
  uint32_t run = 0;
  for (size_t x = 0; x < count; ++x) {
    if (row[x] == previous) {
      if (++run == longestRun) {
        out = EmitRun(out, row[x], run);
        run = 0;
      }
    } else {
      if (run >= 1) out = EmitRun(out, static_cast<uint8_t>(previous), run);
      previous = row[x];
      run = 1;
    }
  }
  if (run >= 1) out = EmitRun(out, static_cast<uint8_t>(previous), run);
  coded.resize(static_cast<size_t>(out - coded.data()));
}

std::string NextCaptureName(Run& run) {
  for (int number = 0; number <= lastCaptureNumber; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "KAL%05d.PCX", number);
    if (!run.pc.files.Exists(name)) return name;
  }
  return "";
}

void SaveScreenPcx(Run& run, const std::string& name) {
  std::array<uint8_t, pcxHeaderSize> header = CaptureHeader(run).ToBytes();
  int error = 0;
  std::unique_ptr<DosFile> file = run.pc.files.Create(name, error);
  if (file == nullptr) FailFile(run, name, error);
  WriteOrFail(run, *file, name, header.data(), header.size());

  // An odd width's pad pixel is the screen column just right of the image.
  std::vector<uint8_t> row(evenWidth(run.layout.imageWidth));
  std::vector<uint8_t> coded;
  coded.reserve(2 * row.size());
  for (uint32_t y = 0; y < run.layout.imageHeight; ++y) {
    run.screen.GetImagePixels(0, static_cast<uint16_t>(y), row.data(),
                              static_cast<uint32_t>(row.size()));
    coded.clear();
    EncodePcxRow(row.data(), row.size(), coded);
    WriteOrFail(run, *file, name, coded.data(), coded.size());
  }

  std::array<uint8_t, pcxPaletteSize> trailer = PaletteTrailer(run);
  WriteOrFail(run, *file, name, trailer.data(), trailer.size());
  if (int closeError = file->Close(); closeError != 0) FailFile(run, name, closeError);
}
