#include "convert/png_io.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "convert/convert_error.h"

// libpng reports an error by a longjmp back to the setjmp of the call that started the work. The
// functions holding a setjmp therefore keep no object with a destructor of their own, and every
// callback finishes its C++ work before it calls png_error, so that the jump skips no destructor.

namespace {

struct PngSession {
  const std::vector<uint8_t>* input = nullptr;
  size_t position = 0;
  std::vector<uint8_t>* output = nullptr;
  char error[200] = "";
};

void OnError(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  std::snprintf(session->error, sizeof session->error, "%s", message);
  png_longjmp(png, 1);
}

// libpng's warnings (an odd colour profile, a damaged text chunk) concern nothing that a depth
// map or a texture keeps.
void OnWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  if (session->input->size() - session->position < length) png_error(png, "the file ends early");
  std::memcpy(data, session->input->data() + session->position, length);
  session->position += length;
}

void WriteToMemory(png_structp png, png_bytep data, size_t length) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    session->output->insert(session->output->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

void FlushMemory(png_structp) {}

// The decoded samples after libpng's transformations.
struct RawPng {
  PictureSize size;
  uint32_t channels = 0;
  uint32_t bytesPerSample = 0;
  std::vector<uint8_t> samples;
  std::vector<png_bytep> rows;

  uint32_t Sample(size_t pixel, uint32_t channel) const {
    size_t at = (pixel * channels + channel) * bytesPerSample;
    return bytesPerSample == 2 ? (uint32_t{samples[at]} << 8) | samples[at + 1] : samples[at];
  }
};

enum class PngTarget { GreyOrRgb16, Rgba8 };

// Deflate packs at most about 1032 bytes into one: a file that small cannot hold a picture that
// large, whatever its header says.
constexpr size_t maxDeflateRatio = 1100;

bool ReadPngImage(png_structp png, png_infop info, PngTarget target, const std::string& name,
                  size_t fileSize, RawPng& raw) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  raw.size = {png_get_image_width(png, info), png_get_image_height(png, info)};
  // Both refusals come before the picture's memory is taken.
  PictureBytes(name, raw.size, 8);
  size_t storedBytes = (png_get_rowbytes(png, info) + 1) * size_t{raw.size.height};
  if (storedBytes / maxDeflateRatio > fileSize) {
    throw ConvertError{"'" + name + "' is not a readable PNG file: far too little data for " +
                       std::to_string(raw.size.width) + "x" + std::to_string(raw.size.height) +
                       " pixels"};
  }
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_alpha(png);
  if (target == PngTarget::Rgba8) {
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  raw.channels = png_get_channels(png, info);
  raw.bytesPerSample = png_get_bit_depth(png, info) == 16 ? 2 : 1;
  size_t rowBytes = size_t{raw.size.width} * raw.channels * raw.bytesPerSample;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");
  raw.samples.resize(PictureBytes(name, raw.size, raw.channels * raw.bytesPerSample));
  raw.rows.resize(raw.size.height);
  for (uint32_t y = 0; y < raw.size.height; ++y) raw.rows[y] = &raw.samples[y * rowBytes];
  png_read_image(png, raw.rows.data());
  png_read_end(png, nullptr);
  return true;
}

RawPng DecodeRaw(const std::vector<uint8_t>& bytes, const std::string& name, PngTarget target) {
  if (!LooksLikePng(bytes)) throw ConvertError{"'" + name + "' is not a PNG file"};
  PngSession session;
  session.input = &bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  struct Release {
    png_structp& png;
    png_infop& info;
    ~Release() { png_destroy_read_struct(&png, &info, nullptr); }
  } release{png, info};
  if (info == nullptr) throw ConvertError{"out of memory"};
  // Sizes are limited by our own test, with a message that says why.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_read_fn(png, &session, ReadFromMemory);
  RawPng raw;
  if (!ReadPngImage(png, info, target, name, bytes.size(), raw)) {
    throw ConvertError{"'" + name + "' is not a readable PNG file: " + session.error};
  }
  return raw;
}

bool WritePngImage(png_structp png, png_infop info, const IndexedPicture& picture,
                   png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, picture.size.width, picture.size.height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color entries[256];
  for (int i = 0; i < 256; ++i) {
    entries[i] = {picture.palette[i * 3], picture.palette[i * 3 + 1], picture.palette[i * 3 + 2]};
  }
  png_set_PLTE(png, info, entries, 256);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool LooksLikePng(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

GreyPicture DecodePngLuminance(const std::vector<uint8_t>& bytes, const std::string& name) {
  RawPng raw = DecodeRaw(bytes, name, PngTarget::GreyOrRgb16);
  // 8-bit samples widen exactly: v * 257 maps 0..255 onto 0..65535.
  uint32_t widen = raw.bytesPerSample == 2 ? 1 : 257;
  GreyPicture grey;
  grey.size = raw.size;
  grey.levels.resize(PictureBytes(name, raw.size, 1));
  for (size_t i = 0; i < grey.levels.size(); ++i) {
    grey.levels[i] = raw.channels == 1
                         ? static_cast<uint16_t>(raw.Sample(i, 0) * widen)
                         : Luminance(raw.Sample(i, 0) * widen, raw.Sample(i, 1) * widen,
                                     raw.Sample(i, 2) * widen);
  }
  return grey;
}

RgbaPicture DecodePngRgba(const std::vector<uint8_t>& bytes, const std::string& name) {
  RawPng raw = DecodeRaw(bytes, name, PngTarget::Rgba8);
  return RgbaPicture{raw.size, std::move(raw.samples)};
}

std::vector<uint8_t> EncodePalettePng(const IndexedPicture& picture) {
  std::vector<uint8_t> bytes;
  PngSession session;
  session.output = &bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  struct Release {
    png_structp& png;
    png_infop& info;
    ~Release() { png_destroy_write_struct(&png, &info); }
  } release{png, info};
  if (info == nullptr) throw ConvertError{"out of memory"};
  png_set_write_fn(png, &session, WriteToMemory, FlushMemory);
  std::vector<png_bytep> rows(picture.size.height);
  for (uint32_t y = 0; y < picture.size.height; ++y) {
    rows[y] = const_cast<png_bytep>(&picture.pixels[size_t{y} * picture.size.width]);
  }
  if (!WritePngImage(png, info, picture, rows.data())) {
    throw ConvertError{std::string("cannot encode the PNG: ") + session.error};
  }
  return bytes;
}
