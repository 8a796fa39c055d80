// The PNG writer that kaldrix and kaldrix-pcx save with, on any picture: the file is read back
// by libpng itself, untransformed, and every pixel and palette entry (or grey and alpha sample)
// must be the one written. A mismatch, a file libpng refuses, a crash or a sanitizer report is a
// finding.
//
// Input: 5 bytes of set-up (below), then the picture's bytes, used again from the start where
// they run out.
//   0-1    the width, 1 + (16 bits mod 1024)
//   2      the height, 1 to 256
//   3      the kind: bits 0-1 0 or 3 a palette picture (its 768 palette bytes first), 1 grey,
//          2 grey and alpha; bit 2 16-bit samples (grey only)
//   4      unused by the writer: a seed for the picture's bytes where the input has none

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "image/picture.h"
#include "image/png_io.h"

namespace {

constexpr size_t setupSize = 5;

struct Setup {
  PictureSize size;
  int kind;  // 0 palette, 1 grey, 2 grey and alpha
  bool sixteenBit;
  uint8_t seed;

  explicit Setup(const uint8_t* s)
      : size{1 + (uint32_t(s[0] | s[1] << 8) % 1024), uint32_t{s[2]} + 1},
        kind(s[3] & 3),
        sixteenBit(s[3] & 4),
        seed(s[4]) {
    if (kind == 3) kind = 0;
    if (kind == 0) sixteenBit = false;
  }
};

// The input's bytes one after another, again from the start where they run out.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size, uint8_t seed) : data_(data), size_(size), seed_(seed) {}
  uint8_t Next() {
    if (size_ == 0) return seed_++;
    return data_[next_++ % size_];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
  uint8_t seed_;
};

// What libpng reads of a file, as the file holds it.
struct ReadBack {
  PictureSize size;
  int bitDepth = 0;
  int colourType = 0;
  std::vector<uint8_t> palette;  // 3 bytes an entry
  std::vector<uint8_t> rows;     // row by row, as stored (16-bit samples big-endian)
  char error[200] = "";
};

void OnReadError(png_structp png, png_const_charp message) {
  auto* back = static_cast<ReadBack*>(png_get_error_ptr(png));
  std::snprintf(back->error, sizeof back->error, "%s", message);
  png_longjmp(png, 1);
}

void OnReadWarning(png_structp, png_const_charp) {}

struct Reader {
  const std::vector<uint8_t>* file;
  size_t position = 0;
};

void ReadFromFile(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->file->size() - reader->position < length) png_error(png, "the file ends early");
  std::memcpy(out, reader->file->data() + reader->position, length);
  reader->position += length;
}

// The rows and palette of the file, untransformed; false where libpng refuses it. No object
// with a destructor lives in this frame after the setjmp, which libpng's error jumps back to;
// the vectors that grow are the caller's.
bool ReadWithLibpng(const std::vector<uint8_t>& file, ReadBack& back) {
  Reader reader{&file};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &back, OnReadError, OnReadWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromFile);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  back.size = {png_get_image_width(png, info), png_get_image_height(png, info)};
  back.bitDepth = png_get_bit_depth(png, info);
  back.colourType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) != 0) {
    back.palette.resize(size_t(entries) * 3);
    for (int i = 0; i < entries; ++i) {
      back.palette[i * 3] = palette[i].red;
      back.palette[i * 3 + 1] = palette[i].green;
      back.palette[i * 3 + 2] = palette[i].blue;
    }
  }
  const size_t rowBytes = png_get_rowbytes(png, info);
  png_bytepp rows = png_get_rows(png, info);
  back.rows.resize(rowBytes * back.size.height);
  for (uint32_t y = 0; y < back.size.height; ++y) {
    std::memcpy(&back.rows[y * rowBytes], rows[y], rowBytes);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void CheckPalettePicture(const Setup& setup, Bytes& bytes) {
  IndexedPicture picture;
  picture.size = setup.size;
  for (uint8_t& component : picture.palette) component = bytes.Next();
  picture.pixels.resize(size_t{setup.size.width} * setup.size.height);
  for (uint8_t& pixel : picture.pixels) pixel = bytes.Next();
  ReadBack back;
  Require(ReadWithLibpng(EncodePalettePng(picture), back), "libpng reads the palette PNG");
  Require(back.size == picture.size, "the size written");
  Require(back.bitDepth == 8 && back.colourType == PNG_COLOR_TYPE_PALETTE, "8-bit palette");
  Require(back.palette.size() == picture.palette.size() &&
              std::memcmp(back.palette.data(), picture.palette.data(), back.palette.size()) == 0,
          "every palette entry written");
  Require(back.rows == picture.pixels, "every pixel written");
}

void CheckGreyPicture(const Setup& setup, Bytes& bytes) {
  DecodedPicture picture;
  picture.size = setup.size;
  picture.channels = setup.kind == 1 ? 1 : 2;
  picture.sixteenBit = setup.sixteenBit;
  const size_t samples = size_t{setup.size.width} * setup.size.height * picture.channels;
  picture.samples.resize(samples * (setup.sixteenBit ? 2 : 1));
  for (uint8_t& byte : picture.samples) byte = bytes.Next();
  ReadBack back;
  Require(ReadWithLibpng(EncodeGreyPng(picture), back), "libpng reads the grey PNG");
  Require(back.size == picture.size, "the size written");
  Require(back.bitDepth == (setup.sixteenBit ? 16 : 8), "the depth written");
  Require(
      back.colourType == (picture.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA),
      "grey, or grey and alpha");
  Require(back.rows.size() == picture.samples.size(), "every sample written");
  for (size_t i = 0; i < samples; ++i) {
    const uint32_t stored = setup.sixteenBit
                                ? uint32_t(back.rows[i * 2] << 8 | back.rows[i * 2 + 1])
                                : back.rows[i] * 257u;
    Require(stored == picture.Sample(i / picture.channels, uint32_t(i % picture.channels)),
            "every sample as written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < setupSize) return 0;
  const Setup setup(data);
  Bytes bytes(data + setupSize, size - setupSize, setup.seed);
  if (setup.kind == 0) {
    CheckPalettePicture(setup, bytes);
  } else {
    CheckGreyPicture(setup, bytes);
  }
  return 0;
}
