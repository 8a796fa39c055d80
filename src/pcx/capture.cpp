#include "pcx/capture.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "console/screens.h"
#include "context/run_end.h"
#include "display/palette.h"
#include "pcx/pcx_format.h"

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

// A run longer than 63 goes out as runs of 63 and what is left.
uint8_t* EmitLongRun(uint8_t* out, uint8_t value, size_t count) {
  for (; count >= longestRun; count -= longestRun) out = EmitRun(out, value, longestRun);
  return count == 0 ? out : EmitRun(out, value, static_cast<uint32_t>(count));
}

// Eight pixels at a time as one word, the first pixel in the lowest byte whatever the machine's
// byte order.
constexpr uint64_t lowBits = 0x0101010101010101;
constexpr uint64_t highBits = 0x8080808080808080;

uint64_t LoadWord(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return std::endian::native == std::endian::little ? word : __builtin_bswap64(word);
}

// The top bit of each byte that is 0, exactly (no carries between bytes).
uint64_t ZeroBytes(uint64_t word) {
  return ~(((word & ~highBits) + ~highBits) | word | ~highBits);
}

// The pixels from `x` on up to the first that differs from `value`, at most to `count`.
size_t RunEnd(const uint8_t* row, size_t x, size_t count, uint8_t value) {
  const uint64_t pattern = value * lowBits;
  for (; x + 8 <= count; x += 8) {
    uint64_t differs = ~ZeroBytes(LoadWord(row + x) ^ pattern) & highBits;
    if (differs != 0) return x + std::countr_zero(differs) / 8;
  }
  while (x < count && row[x] == value) ++x;
  return x;
}

// Pixels known to be runs of one, each a value or a count byte of one and the value; the first
// `count` pixels of a word, read from `pixels` as well. Eight without a value of 0xC0 or above
// are their own code.
uint8_t* EmitSingles(uint8_t* out, const uint8_t* pixels, uint64_t word, size_t count) {
  if (count == 8 && (word & (word << 1) & highBits) == 0) {
    std::memcpy(out, pixels, 8);
    return out + 8;
  }
  for (size_t i = 0; i < count; ++i, word >>= 8) out = EmitRun(out, static_cast<uint8_t>(word), 1);
  return out;
}

#if defined(__x86_64__)
// The same where the processor can shuffle bytes (SSSE3), without a branch on the values: for
// each pattern of values of 0xC0 and above among eight pixels, a table says where each pixel
// lands and where a count byte of one goes before it, so that one shuffle and one store code
// them.
struct SinglesLayout {
  std::array<std::array<uint8_t, 16>, 256> source{};  // 0x80: no pixel, the shuffle gives 0
  std::array<std::array<uint8_t, 16>, 256> countBytes{};
};

constexpr SinglesLayout MakeSinglesLayout() {
  SinglesLayout layout;
  for (size_t high = 0; high < 256; ++high) {
    layout.source[high].fill(0x80);
    size_t at = 0;
    for (uint8_t pixel = 0; pixel < 8; ++pixel) {
      if ((high >> pixel) & 1) layout.countBytes[high][at++] = 0xC1;
      layout.source[high][at++] = pixel;
    }
  }
  return layout;
}

constexpr SinglesLayout singlesLayout = MakeSinglesLayout();

// Stores 16 bytes, of which the codes are the first `count` pixels' and the rest is overwritten
// by the codes that follow: the room of two bytes a pixel holds them, since the eight pixels of
// `word` are followed by at least one more.
[[gnu::target("ssse3")]] uint8_t* EmitSinglesShuffled(uint8_t* out, uint64_t word, size_t count) {
  __m128i pixels = _mm_cvtsi64_si128(static_cast<long long>(word));
  __m128i high =
      _mm_cmpeq_epi8(_mm_max_epu8(pixels, _mm_set1_epi8(static_cast<char>(0xC0))), pixels);
  unsigned pattern = static_cast<unsigned>(_mm_movemask_epi8(high)) & ((1u << count) - 1);
  const auto* source = reinterpret_cast<const __m128i*>(singlesLayout.source[pattern].data());
  const auto* counts = reinterpret_cast<const __m128i*>(singlesLayout.countBytes[pattern].data());
  __m128i codes =
      _mm_or_si128(_mm_shuffle_epi8(pixels, _mm_loadu_si128(source)), _mm_loadu_si128(counts));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), codes);
  return out + count + static_cast<size_t>(std::popcount(pattern));
}
#endif

// Eight pixels at a time: the ones before the first that equals its right neighbour are runs of
// one. Runs are measured eight pixels at a time as well. The codes are those of a pixel-by-pixel
// coder that ends a run at the first different pixel or at 63.
template <bool shuffled>
[[gnu::always_inline]] inline uint8_t* EncodeRow(const uint8_t* row, size_t count, uint8_t* out) {
  size_t x = 0;
  while (x < count) {
    if (x + 9 <= count) {
      uint64_t word = LoadWord(row + x);
      uint64_t sameAsNext = ZeroBytes(word ^ LoadWord(row + x + 1)) & highBits;
      size_t singles = sameAsNext == 0 ? 8 : std::countr_zero(sameAsNext) / 8;
#if defined(__x86_64__)
      if constexpr (shuffled) out = EmitSinglesShuffled(out, word, singles);
#endif
      if constexpr (!shuffled) out = EmitSingles(out, row + x, word, singles);
      x += singles;
      if (singles == 8) continue;
    }
    size_t end = RunEnd(row, x + 1, count, row[x]);
    out = EmitLongRun(out, row[x], end - x);
    x = end;
  }
  return out;
}

#if defined(__x86_64__)
[[gnu::target("ssse3")]] uint8_t* EncodeRowShuffled(const uint8_t* row, size_t count,
                                                    uint8_t* out) {
  return EncodeRow<true>(row, count, out);
}
#endif

}  // namespace

uint8_t* EncodePcxRow(const uint8_t* row, size_t count, uint8_t* out) {
#if defined(__x86_64__)
  static const bool canShuffle = __builtin_cpu_supports("ssse3");
  if (canShuffle) return EncodeRowShuffled(row, count, out);
#endif
  return EncodeRow<false>(row, count, out);
}

void EncodePcxRow(const uint8_t* row, size_t count, std::vector<uint8_t>& coded) {
  // No pixel takes more than two bytes of code; the codes go straight into that room.
  size_t start = coded.size();
  coded.resize(start + 2 * count);
  uint8_t* end = EncodePcxRow(row, count, coded.data() + start);
  coded.resize(static_cast<size_t>(end - coded.data()));
}

namespace {

std::string CaptureName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "KAL%05d.PCX", number);
  return name;
}

// The first number from `number` on whose automatic name no file holds; -1 when none is free.
int FreeCaptureNumber(Run& run, int number) {
  for (; number <= lastCaptureNumber; ++number) {
    if (!run.pc.files.Exists(CaptureName(number))) return number;
  }
  return -1;
}

[[noreturn]] void FailNoFreeName(Run& run) {
  LeaveGraphics(run);
  ShowErrorHeader(run.console);
  run.console.WriteText("No free capture name: KAL00000.PCX to KAL32767.PCX all exist.");
  run.console.EndLine();
  ExitWithError();
}

// The capture as a PCX file's bytes.
void WritePcxCapture(Run& run, DosFile& file, const std::string& name) {
  std::array<uint8_t, pcxHeaderSize> header = CaptureHeader(run).ToBytes();
  WriteOrFail(run, file, name, header.data(), header.size());

  // An odd width's pad pixel is the screen column just right of the image.
  std::vector<uint8_t> row(evenWidth(run.layout.imageWidth));
  std::unique_ptr<uint8_t[]> coded(new uint8_t[2 * row.size()]);
  for (uint32_t y = 0; y < run.layout.imageHeight; ++y) {
    run.screen.GetImagePixels(0, static_cast<uint16_t>(y), row.data(),
                              static_cast<uint32_t>(row.size()));
    uint8_t* end = EncodePcxRow(row.data(), row.size(), coded.get());
    WriteOrFail(run, file, name, coded.get(), static_cast<size_t>(end - coded.get()));
  }

  std::array<uint8_t, pcxPaletteSize> trailer = PaletteTrailer(run);
  WriteOrFail(run, file, name, trailer.data(), trailer.size());
}

// The capture as the rows of a file that keeps them in a format of its own: the image's pixels
// alone, and the palette the PCX file's trailer would hold.
void WriteCaptureRows(Run& run, PictureRows& rows, const std::string& name) {
  auto check = [&](int error) {
    if (error != 0) FailFile(run, name, error);
  };
  check(rows.Start(run.layout.imageWidth, run.layout.imageHeight));
  std::vector<uint8_t> row(run.layout.imageWidth);
  for (uint32_t y = 0; y < run.layout.imageHeight; ++y) {
    run.screen.GetImagePixels(0, static_cast<uint16_t>(y), row.data(),
                              static_cast<uint32_t>(row.size()));
    check(rows.Row(row.data()));
  }
  check(rows.Palette(PaletteTrailer(run).data() + 1));
}

// The capture written whole into a file created under `name` and left open, for its caller to
// give it its name.
std::unique_ptr<DosFile> WriteCapture(Run& run, const std::string& name) {
  int error = 0;
  std::unique_ptr<DosFile> file = run.pc.files.Create(name, error);
  if (file == nullptr) FailFile(run, name, error);
  if (PictureRows* rows = file->Rows()) {
    WriteCaptureRows(run, *rows, name);
  } else {
    WritePcxCapture(run, *file, name);
  }
  return file;
}

void TellSaved(Run& run, const std::string& name) {
  run.savedFile = name;
  run.warnings.push_back("Saved '" + name + "'.");
}

// The program gives a name without an extension ".PCX", so a device, FIFO or socket named as it
// is (P:/dev/null) would become a new file beside it (as root, /dev/NULL.PCX). Such a name is
// kept for the special file it names, which the file services then refuse to replace.
std::string NameAsMeant(Run& run, const std::string& name) {
  constexpr std::string_view supplied = ".PCX";
  if (!name.ends_with(supplied) || name.size() == supplied.size()) return name;
  std::string stem = name.substr(0, name.size() - supplied.size());
  FileServices& files = run.pc.files;
  return !files.Exists(name) && files.IsSpecialFile(stem) ? stem : name;
}

}  // namespace

std::string NextCaptureName(Run& run) {
  int number = FreeCaptureNumber(run, 0);
  return number < 0 ? "" : CaptureName(number);
}

void SaveScreenPcx(Run& run, const std::string& given) {
  std::string name = NameAsMeant(run, given);
  std::unique_ptr<DosFile> file = WriteCapture(run, name);
  if (int error = file->Close(); error != 0) FailFile(run, name, error);
  TellSaved(run, name);
}

void SaveNumberedCapture(Run& run) {
  int number = FreeCaptureNumber(run, 0);
  if (number < 0) FailNoFreeName(run);
  std::unique_ptr<DosFile> file = WriteCapture(run, CaptureName(number));
  for (; number >= 0; number = FreeCaptureNumber(run, number + 1)) {
    std::string name = CaptureName(number);
    int error = file->CloseAsNew(name);
    if (error == 0) return TellSaved(run, name);
    if (error != EEXIST) FailFile(run, name, error);
  }
  FailNoFreeName(run);
}
