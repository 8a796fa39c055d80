/*
 * Turns the bytes of a PCX file into an indexed picture in two passes over the same pixel data.
 * The header is tested first, then the palette trailer is split off, which fixes where the pixel
 * data ends. One PcxDecoder counts the rows, and only when all of them are there is the pixel
 * buffer sized and filled by a second.
 */
#include "image/pcx_reader.h"

#include <algorithm>

#include "image/image_error.h"
#include "pcx/pcx_format.h"

namespace {

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
  throw ImageError{"'" + name + "' " + why};
}

// The length is tested before parsing, so DecodePcxFile can rely on a whole header and subtract
// its size without wrapping.
PcxHeader ReadTestedHeader(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.size() < pcxHeaderSize) Refuse(name, "is too short to be a PCX file");
  PcxHeader header = PcxHeader::FromBytes(bytes.data(), bytes.size());
  switch (header.Test()) {
    case PcxOk:
      return header;
    case PcxNotPcx:
      Refuse(name, "is not a PCX file");
    default:
      Refuse(name, "is not a 256-colour PCX file (it has " + std::to_string(header.bitsPerPixel) +
                       " bits per pixel in " + std::to_string(header.nPlanes) + " planes)");
  }
}

}  // namespace

PcxContents DecodePcxFile(const std::vector<uint8_t>& bytes, const std::string& name) {
  PcxHeader header = ReadTestedHeader(bytes, name);
  PcxContents contents;
  IndexedPicture& picture = contents.picture;
  picture.size = {header.width(), header.height()};
  size_t pixelCount = PictureBytes(name, picture.size, 1);

  // The trailer is known by its place alone, as every reader of the program finds it.
  size_t dataEnd = bytes.size();
  // The length test keeps the marker's position from falling inside the header.
  contents.hasPalette = bytes.size() >= pcxHeaderSize + pcxPaletteSize &&
                        bytes[bytes.size() - pcxPaletteSize] == pcxPaletteMarker;
  if (contents.hasPalette) {
    dataEnd = bytes.size() - pcxPaletteSize;
    // The marker is skipped; the 768 bytes after it fill the palette exactly.
    std::copy(bytes.begin() + dataEnd + 1, bytes.end(), picture.palette.begin());
  } else {
    picture.palette = GreyRamp();
  }

  // A first pass only counts the rows, so that a header promising more than the file holds is
  // refused before the picture's memory is taken.
  const uint8_t* data = bytes.data() + pcxHeaderSize;
  size_t dataSize = dataEnd - pcxHeaderSize;
  uint32_t rowsHeld = 0;
  PcxDecoder counter(header, picture.size.height);
  counter.Feed(
      data, dataSize, [](uint32_t, uint32_t, uint8_t) {}, [&](uint32_t) { ++rowsHeld; });
  if (!counter.done()) {
    Refuse(name, "ends after " + std::to_string(rowsHeld) + " of its " +
                     std::to_string(picture.size.height) + " rows");
  }
  CheckDecodedSize(name, picture.size);
  picture.pixels.resize(pixelCount);
  // The counter has already run through its rows, so the second pass needs a decoder of its own.
  PcxDecoder decoder(header, picture.size.height);
  decoder.Feed(
      data, dataSize,
      [&](uint32_t x, uint32_t y, uint8_t value) {
        picture.pixels[size_t{y} * picture.size.width + x] = value;
      },
      [](uint32_t) {});
  return contents;
}
