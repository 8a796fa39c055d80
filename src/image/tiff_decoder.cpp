#include "image/tiff_decoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "image/frame_canvas.h"
#include "image/image_error.h"

namespace {

// libtiff's own allocations (tag arrays, the strip buffer of a picture read as RGBA) stay below
// this: a 4096 x 4096 picture of four 8-bit samples in one strip takes 64 MiB.
constexpr tmsize_t maxTiffAllocation = 64 * 1024 * 1024 + 1024;

// The most a decoded row or tile of a picture read at its depth may take: a row of 65535 pixels of
// four 16-bit samples takes 512 KiB; tiles that large are whole pictures stored as one, and would
// double the memory the picture takes.
constexpr tmsize_t maxBlockBytes = 16 * 1024 * 1024;

// More samples a pixel than any picture has (four, and a few extra) are data of another kind.
constexpr uint16_t maxSamplesPerPixel = 8;

// The format asks for tiles of multiples of 16 pixels a side; smaller ones, by the million, would
// make a picture cost far more to read than its pixels.
constexpr uint32_t leastTileSide = 16;

// The bytes a TIFF is read from, and the first error libtiff reported on them.
struct TiffSource {
  FileBytes bytes;
  toff_t position = 0;
  char error[300] = "";
};

TiffSource& SourceOf(thandle_t handle) {
  return *static_cast<TiffSource*>(handle);
}

tmsize_t ReadTiff(thandle_t handle, void* data, tmsize_t size) {
  TiffSource& source = SourceOf(handle);
  toff_t left = source.bytes.size() - std::min<toff_t>(source.position, source.bytes.size());
  toff_t count = std::min<toff_t>(left, static_cast<toff_t>(size));
  if (count == 0) return 0;
  std::memcpy(data, source.bytes.data() + source.position, count);
  source.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteTiff(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  TiffSource& source = SourceOf(handle);
  if (whence == SEEK_CUR) offset += source.position;
  if (whence == SEEK_END) offset += source.bytes.size();
  source.position = offset;
  return offset;
}

int CloseTiff(thandle_t) {
  return 0;
}

toff_t SizeTiff(thandle_t handle) {
  return SourceOf(handle).bytes.size();
}

// The bytes are already in memory: libtiff reads strips and tiles from them where they are.
int MapTiff(thandle_t handle, void** base, toff_t* size) {
  TiffSource& source = SourceOf(handle);
  *base = const_cast<uint8_t*>(source.bytes.data());
  *size = source.bytes.size();
  return 1;
}

void UnmapTiff(thandle_t, void*, toff_t) {}

// The first error is kept: the ones after it only say that what needed that part failed too.
int KeepTiffError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* source = static_cast<TiffSource*>(user);
  if (source->error[0] == '\0') {
    std::vsnprintf(source->error, sizeof source->error, format, arguments);
  }
  return 1;
}

// Warnings concern tags a picture does not need (unknown ones, odd counts).
int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

TIFF* OpenTiff(TiffSource& source, const std::string& name) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) throw ImageError{"out of memory"};
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
  TIFF* tiff = TIFFClientOpenExt(name.c_str(), "r", &source, ReadTiff, WriteTiff, SeekTiff,
                                 CloseTiff, SizeTiff, MapTiff, UnmapTiff, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

[[noreturn]] void FailTiff(const std::string& name, const TiffSource& source) {
  const char* reason = source.error[0] != '\0' ? source.error : "libtiff gave no reason";
  throw ImageError{"'" + name + "' is not a readable TIFF file: " + reason};
}

template <typename T>
T TiffField(TIFF* tiff, ttag_t tag) {
  T value{};
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

// How the samples of a picture read at its depth are laid out in the file, and what they mean.
struct TiffLayout {
  uint32_t colours = 0;  // 1 grey, 3 RGB
  uint32_t samplesPerPixel = 0;
  int alphaSample = -1;  // the extra sample that is alpha, or -1
  bool associatedAlpha = false;
  bool minIsWhite = false;
  bool separatePlanes = false;
  bool flipRows = false;
  bool flipColumns = false;
};

// The first extra sample, when it directly follows the colours and is alpha.
void FindAlpha(TIFF* tiff, TiffLayout& layout) {
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  if (extraCount == 0 || layout.samplesPerPixel - extraCount != layout.colours) return;
  if (extraTypes[0] != EXTRASAMPLE_ASSOCALPHA && extraTypes[0] != EXTRASAMPLE_UNASSALPHA) return;
  layout.alphaSample = static_cast<int>(layout.colours);
  layout.associatedAlpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
}

// The flips libtiff's RGBA reader makes for each orientation, so that both readers agree.
void FindOrientation(TIFF* tiff, TiffLayout& layout) {
  auto orientation = TiffField<uint16_t>(tiff, TIFFTAG_ORIENTATION);
  layout.flipRows = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                    orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
  layout.flipColumns = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                       orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
}

// True, with the layout, for grey and RGB of 8 or 16 unsigned bits: those are read at their depth.
bool ReadsAtDepth(TIFF* tiff, TiffLayout& layout) {
  auto photometric = TiffField<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC);
  auto bits = TiffField<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
  layout.samplesPerPixel = TiffField<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
  layout.colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
  if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE &&
      photometric != PHOTOMETRIC_RGB) {
    return false;
  }
  if ((bits != 8 && bits != 16) || layout.samplesPerPixel < layout.colours ||
      TiffField<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT ||
      TiffField<uint16_t>(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_OJPEG) {
    return false;
  }
  layout.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
  layout.separatePlanes = TiffField<uint16_t>(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
  FindAlpha(tiff, layout);
  FindOrientation(tiff, layout);
  return true;
}

uint32_t RawSample(const DecodedPicture& picture, size_t at) {
  if (!picture.sixteenBit) return picture.samples[at];
  uint16_t value;
  std::memcpy(&value, &picture.samples[at * 2], 2);
  return value;
}

void SetRawSample(DecodedPicture& picture, size_t at, uint32_t value) {
  if (!picture.sixteenBit) {
    picture.samples[at] = static_cast<uint8_t>(value);
    return;
  }
  auto level = static_cast<uint16_t>(value);
  std::memcpy(&picture.samples[at * 2], &level, 2);
}

// Colours stored multiplied by their alpha (associated alpha) divided back, rounded: a picture's
// alpha is unassociated.
void UnassociateAlpha(DecodedPicture& picture) {
  uint32_t most = picture.sixteenBit ? 65535 : 255;
  size_t pixels = size_t{picture.size.width} * picture.size.height;
  uint32_t colours = picture.channels - 1;
  for (size_t i = 0; i < pixels; ++i) {
    size_t at = i * picture.channels;
    uint32_t alpha = RawSample(picture, at + colours);
    for (uint32_t c = 0; c < colours; ++c) {
      uint32_t value = alpha == 0 ? 0 : (RawSample(picture, at + c) * most + alpha / 2) / alpha;
      SetRawSample(picture, at + c, std::min(value, most));
    }
  }
}

void InvertGrey(DecodedPicture& picture) {
  uint32_t most = picture.sixteenBit ? 65535 : 255;
  size_t pixels = size_t{picture.size.width} * picture.size.height;
  for (size_t i = 0; i < pixels; ++i) {
    size_t at = i * picture.channels;
    SetRawSample(picture, at, most - RawSample(picture, at));
  }
}

// A run of `count` decoded pixels from column `x` of stored row `y`: all of each pixel's samples
// when the planes are contiguous, else those of the one plane `plane`.
struct TiffRun {
  const uint8_t* samples;
  uint32_t x;
  uint32_t y;
  uint32_t count;
  uint32_t plane;
};

void StoreRun(DecodedPicture& picture, const TiffLayout& layout, const TiffRun& run) {
  size_t sampleBytes = picture.sixteenBit ? 2 : 1;
  size_t stride = layout.separatePlanes ? 1 : layout.samplesPerPixel;
  uint32_t row = layout.flipRows ? picture.size.height - 1 - run.y : run.y;
  for (uint32_t c = 0; c < picture.channels; ++c) {
    uint32_t source = c < layout.colours ? c : static_cast<uint32_t>(layout.alphaSample);
    if (layout.separatePlanes && source != run.plane) continue;
    size_t offset = layout.separatePlanes ? 0 : source;
    for (uint32_t i = 0; i < run.count; ++i) {
      uint32_t column = layout.flipColumns ? picture.size.width - 1 - (run.x + i) : run.x + i;
      size_t at = (size_t{row} * picture.size.width + column) * picture.channels + c;
      std::memcpy(&picture.samples[at * sampleBytes],
                  run.samples + (i * stride + offset) * sampleBytes, sampleBytes);
    }
  }
}

// The planes read, each whole before the next so that a compressed strip is decoded once: the one
// plane of all samples, or of separate planes those the picture keeps.
std::vector<uint16_t> PlanesRead(const TiffLayout& layout) {
  if (!layout.separatePlanes) return {0};
  std::vector<uint16_t> planes;
  for (uint32_t c = 0; c < layout.colours; ++c) planes.push_back(static_cast<uint16_t>(c));
  if (layout.alphaSample >= 0) planes.push_back(static_cast<uint16_t>(layout.alphaSample));
  return planes;
}

// A buffer for one decoded row or tile (`what`), refused beyond maxBlockBytes.
bool SizeBlock(tmsize_t bytes, const char* what, std::vector<uint8_t>& block, TiffSource& source) {
  if (bytes <= 0 || bytes > maxBlockBytes) {
    std::snprintf(source.error, sizeof source.error, "its %s are too large to read", what);
    return false;
  }
  block.resize(static_cast<size_t>(bytes));
  return true;
}

bool ReadScanlines(TIFF* tiff, const TiffLayout& layout, DecodedPicture& picture,
                   TiffSource& source) {
  std::vector<uint8_t> line;
  if (!SizeBlock(TIFFScanlineSize(tiff), "rows", line, source)) return false;
  for (uint16_t plane : PlanesRead(layout)) {
    for (uint32_t y = 0; y < picture.size.height; ++y) {
      if (TIFFReadScanline(tiff, line.data(), y, plane) < 0) return false;
      StoreRun(picture, layout, {line.data(), 0, y, picture.size.width, plane});
    }
  }
  return true;
}

// A tile as it lies in its buffer, rows of `width` pixels, of which those inside the picture are
// stored.
void StoreTile(DecodedPicture& picture, const TiffLayout& layout, const uint8_t* tile,
               PictureSize tileSize, uint32_t x, uint32_t y, uint32_t plane) {
  size_t pixelBytes =
      (picture.sixteenBit ? 2 : 1) * (layout.separatePlanes ? 1 : size_t{layout.samplesPerPixel});
  uint32_t count = std::min(tileSize.width, picture.size.width - x);
  uint32_t rows = std::min(tileSize.height, picture.size.height - y);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* samples = tile + size_t{r} * tileSize.width * pixelBytes;
    StoreRun(picture, layout, {samples, x, y + r, count, plane});
  }
}

bool ReadTiles(TIFF* tiff, const TiffLayout& layout, DecodedPicture& picture, TiffSource& source) {
  PictureSize tileSize{TiffField<uint32_t>(tiff, TIFFTAG_TILEWIDTH),
                       TiffField<uint32_t>(tiff, TIFFTAG_TILELENGTH)};
  std::vector<uint8_t> tile;
  if (!SizeBlock(TIFFTileSize(tiff), "tiles", tile, source)) return false;
  for (uint16_t plane : PlanesRead(layout)) {
    for (uint32_t y = 0; y < picture.size.height; y += tileSize.height) {
      for (uint32_t x = 0; x < picture.size.width; x += tileSize.width) {
        if (TIFFReadTile(tiff, tile.data(), x, y, 0, plane) < 0) return false;
        StoreTile(picture, layout, tile.data(), tileSize, x, y, plane);
      }
    }
  }
  return true;
}

// Refuses what would cost far more to read than its picture: small tiles by the million, samples
// by the thousand.
bool CheckTiffLayout(TIFF* tiff, TiffSource& source) {
  auto samples = TiffField<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
  if (samples > maxSamplesPerPixel) {
    std::snprintf(source.error, sizeof source.error,
                  "it has %u samples a pixel; at most %u are read", samples, maxSamplesPerPixel);
    return false;
  }
  if (!TIFFIsTiled(tiff)) return true;
  auto width = TiffField<uint32_t>(tiff, TIFFTAG_TILEWIDTH);
  auto height = TiffField<uint32_t>(tiff, TIFFTAG_TILELENGTH);
  if (width < leastTileSide || height < leastTileSide) {
    std::snprintf(source.error, sizeof source.error,
                  "its tiles of %ux%u pixels are smaller than 16x16", width, height);
    return false;
  }
  return true;
}

// libtiff reports a strip or tile that starts past the end of the file with a count of bytes
// that makes no sense; this says what is wrong.
bool StartsWithinFile(TIFF* tiff, size_t fileSize, TiffSource& source) {
  bool tiled = TIFFIsTiled(tiff);
  uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (uint32_t i = 0; i < count; ++i) {
    if (TIFFGetStrileOffset(tiff, i) >= fileSize) {
      std::snprintf(source.error, sizeof source.error, "its %s %u starts past the file's end",
                    tiled ? "tile" : "strip", i);
      return false;
    }
  }
  return true;
}

bool ReadAtDepth(TIFF* tiff, const TiffLayout& layout, DecodedPicture& picture, TiffSource& source,
                 const std::string& name) {
  picture.channels = layout.colours + (layout.alphaSample >= 0 ? 1 : 0);
  picture.sixteenBit = TiffField<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE) == 16;
  picture.samples.resize(
      PictureBytes(name, picture.size, picture.channels * (picture.sixteenBit ? 2 : 1)));
  bool read = TIFFIsTiled(tiff) ? ReadTiles(tiff, layout, picture, source)
                                : ReadScanlines(tiff, layout, picture, source);
  if (!read) return false;
  if (layout.minIsWhite) InvertGrey(picture);
  if (layout.associatedAlpha) UnassociateAlpha(picture);
  return true;
}

// libtiff's RGBA reader gives one word a pixel, red in its lowest byte, the colours multiplied by
// alpha: composited on black, as a picture's alpha is used anyway. The kinds read this way carry
// alpha only in rare forms, so the colours are kept as RGB, each word's three bytes written where
// the words lie.
bool ReadAsRgb(TIFF* tiff, DecodedPicture& picture, const std::string& name) {
  picture.channels = 3;
  picture.samples.resize(PictureBytes(name, picture.size, 4));
  auto* words = reinterpret_cast<uint32_t*>(picture.samples.data());
  if (!TIFFReadRGBAImageOriented(tiff, picture.size.width, picture.size.height, words,
                                 ORIENTATION_TOPLEFT, 1)) {
    return false;
  }
  size_t pixels = size_t{picture.size.width} * picture.size.height;
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t word;
    std::memcpy(&word, &picture.samples[i * 4], 4);
    picture.samples[i * 3] = static_cast<uint8_t>(TIFFGetR(word));
    picture.samples[i * 3 + 1] = static_cast<uint8_t>(TIFFGetG(word));
    picture.samples[i * 3 + 2] = static_cast<uint8_t>(TIFFGetB(word));
  }
  picture.samples.resize(pixels * 3);
  return true;
}

}  // namespace

namespace {

// The picture of the directory libtiff is at.
DecodedPicture DecodeDirectory(TIFF* tiff, TiffSource& source, const std::string& name) {
  DecodedPicture picture;
  picture.size = {TiffField<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH),
                  TiffField<uint32_t>(tiff, TIFFTAG_IMAGELENGTH)};
  CheckDecodedSize(name, picture.size);
  if (!CheckTiffLayout(tiff, source) || !StartsWithinFile(tiff, source.bytes.size(), source)) {
    FailTiff(name, source);
  }
  TiffLayout layout;
  bool read = ReadsAtDepth(tiff, layout) ? ReadAtDepth(tiff, layout, picture, source, name)
                                         : ReadAsRgb(tiff, picture, name);
  if (!read) FailTiff(name, source);
  return picture;
}

struct OpenedTiff {
  TiffSource source;
  TIFF* tiff = nullptr;
  OpenedTiff(FileBytes bytes, const std::string& name) {
    source.bytes = bytes;
    tiff = OpenTiff(source, name);
    if (tiff == nullptr) FailTiff(name, source);
  }
  ~OpenedTiff() { TIFFClose(tiff); }
  OpenedTiff(const OpenedTiff&) = delete;
  OpenedTiff& operator=(const OpenedTiff&) = delete;
};

// A page of its own: not a smaller copy of another (a thumbnail) nor a transparency mask.
bool IsPage(TIFF* tiff) {
  return (TiffField<uint32_t>(tiff, TIFFTAG_SUBFILETYPE) &
          (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) == 0;
}

struct TiffPage {
  tdir_t directory;
  PictureSize size;
};

// The pages after the directory libtiff is at, as far as their directories can be read.
std::vector<TiffPage> ListPagesAfter(TIFF* tiff, uint64_t most) {
  std::vector<TiffPage> pages;
  while (pages.size() <= most && TIFFReadDirectory(tiff)) {
    if (!IsPage(tiff)) continue;
    pages.push_back({TIFFCurrentDirectory(tiff),
                     {TiffField<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH),
                      TiffField<uint32_t>(tiff, TIFFTAG_IMAGELENGTH)}});
  }
  return pages;
}

std::string SizeText(PictureSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

DecodedPicture DecodeTiff(FileBytes bytes, const std::string& name) {
  OpenedTiff file(bytes, name);
  DecodedPicture picture = DecodeDirectory(file.tiff, file.source, name);
  // A page that cannot be read is not counted: the first one is a picture as it is.
  picture.remark =
      FramesLeftRemark(name, ListPagesAfter(file.tiff, maxPictureFrames).size(), "page");
  return picture;
}

PictureFrames DecodeTiffPages(FileBytes bytes, const std::string& name) {
  OpenedTiff file(bytes, name);
  std::vector<TiffPage> pages{{0,
                               {TiffField<uint32_t>(file.tiff, TIFFTAG_IMAGEWIDTH),
                                TiffField<uint32_t>(file.tiff, TIFFTAG_IMAGELENGTH)}}};
  file.source.error[0] = '\0';
  for (const TiffPage& page : ListPagesAfter(file.tiff, maxPictureFrames)) pages.push_back(page);
  // The walk ends without an error at the last directory.
  if (file.source.error[0] != '\0') FailTiff(name, file.source);
  FrameList frames(name);
  frames.Expect(pages.size(), pages[0].size);
  for (size_t i = 1; i < pages.size(); ++i) {
    if (pages[i].size == pages[0].size) continue;
    throw ImageError{"'" + name + "' has pages of different sizes (page 1 " +
                     SizeText(pages[0].size) + ", page " + std::to_string(i + 1) + " " +
                     SizeText(pages[i].size) + "): the frames of an animation share one size"};
  }
  for (const TiffPage& page : pages) {
    if (!TIFFSetDirectory(file.tiff, page.directory)) FailTiff(name, file.source);
    frames.Add(DecodeDirectory(file.tiff, file.source, name), 0);
  }
  // A TIFF says nothing of showing its pages: an animation made of them runs for ever.
  return frames.Take(pages.size() == 1 ? 1 : 0);
}
