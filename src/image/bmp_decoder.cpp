#include "image/bmp_decoder.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/image_error.h"
#include "image/picture_format.h"

namespace {

// stb_image reads a BMP's pixels without looking for the file's end and gives black for what is
// missing: it reads through these callbacks, so that a file that ends early is noticed.
struct BmpSource {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t position = 0;
  bool overrun = false;
};

int ReadBmp(void* user, char* data, int size) {
  auto* source = static_cast<BmpSource*>(user);
  size_t count = std::min(static_cast<size_t>(size), source->bytes->size() - source->position);
  if (count == 0) source->overrun = true;
  std::memcpy(data, source->bytes->data() + source->position, count);
  source->position += count;
  return static_cast<int>(count);
}

// stb_image skips back as well as forward.
void SkipBmp(void* user, int count) {
  auto* source = static_cast<BmpSource*>(user);
  int64_t position = static_cast<int64_t>(source->position) + count;
  source->position = static_cast<size_t>(
      std::clamp<int64_t>(position, 0, static_cast<int64_t>(source->bytes->size())));
}

int AtBmpEnd(void* user) {
  auto* source = static_cast<BmpSource*>(user);
  return source->position >= source->bytes->size();
}

constexpr stbi_io_callbacks bmpCallbacks{ReadBmp, SkipBmp, AtBmpEnd};

[[noreturn]] void FailBmp(const std::string& name, const char* reason) {
  throw ImageError{"'" + name + "' is not a readable BMP file: " + reason};
}

uint32_t Little32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// stb_image reads no run-length encoded BMP (compression 1 or 2 under a header of 40 bytes or
// more), the form some programs save palette pictures in; refused with a reason of its own,
// since stb_image's own ends as "unknown image type" after it has tried its other formats.
void CheckNotRunLength(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (bytes.size() < 34 || Little32(bytes, 14) < 40) return;
  uint32_t compression = Little32(bytes, 30);
  if (compression == 1 || compression == 2) {
    FailBmp(name, "it is run-length encoded, which is not read");
  }
}

// The size the header declares; a negative height is a picture stored top row first.
PictureSize DeclaredSize(const std::vector<uint8_t>& bytes, const std::string& name) {
  BmpSource source{&bytes};
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_callbacks(&bmpCallbacks, &source, &width, &height, &channels) ||
      source.overrun) {
    FailBmp(name, source.overrun ? "the file ends early" : "its header is of a kind not read");
  }
  if (width < 0) FailBmp(name, "its width is negative");
  return {static_cast<uint32_t>(width), static_cast<uint32_t>(std::abs(int64_t{height}))};
}

}  // namespace

DecodedPicture DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& name) {
  // stb_image tries every format it knows on bytes that are not its BMP: the signature is checked
  // first so that nothing else is decoded here.
  if (SniffPictureFormat(bytes.data(), bytes.size()) != PictureFormat::Bmp) {
    throw ImageError{"'" + name + "' is not a BMP file"};
  }
  CheckNotRunLength(bytes, name);
  DecodedPicture picture;
  picture.size = DeclaredSize(bytes, name);
  CheckDecodedSize(name, picture.size);
  BmpSource source{&bytes};
  int width = 0;
  int height = 0;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_callbacks(&bmpCallbacks, &source, &width, &height, &channels, 0);
  struct Release {
    stbi_uc* pixels;
    ~Release() { stbi_image_free(pixels); }
  } release{pixels};
  if (pixels == nullptr || source.overrun) {
    FailBmp(name, source.overrun ? "the file ends early" : stbi_failure_reason());
  }
  picture.channels = static_cast<uint32_t>(channels);
  size_t size = PictureBytes(name, picture.size, picture.channels);
  picture.samples.assign(pixels, pixels + size);
  return picture;
}
