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

[[noreturn]] void FailBmp(const std::string& name, const BmpSource& source) {
  const char* reason = source.overrun ? "the file ends early" : stbi_failure_reason();
  throw ImageError{"'" + name + "' is not a readable BMP file: " + reason};
}

// The size the header declares; a negative height is a picture stored top row first.
PictureSize DeclaredSize(const std::vector<uint8_t>& bytes, const std::string& name) {
  BmpSource source{&bytes};
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_callbacks(&bmpCallbacks, &source, &width, &height, &channels) ||
      source.overrun) {
    FailBmp(name, source);
  }
  if (width < 0) {
    throw ImageError{"'" + name + "' is not a readable BMP file: its width is negative"};
  }
  return {static_cast<uint32_t>(width), static_cast<uint32_t>(std::abs(int64_t{height}))};
}

}  // namespace

DecodedPicture DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& name) {
  // stb_image tries every format it knows on bytes that are not its BMP: the signature is checked
  // first so that nothing else is decoded here.
  if (SniffPictureFormat(bytes.data(), bytes.size()) != PictureFormat::Bmp) {
    throw ImageError{"'" + name + "' is not a BMP file"};
  }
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
  if (pixels == nullptr || source.overrun) FailBmp(name, source);
  picture.channels = static_cast<uint32_t>(channels);
  size_t size = PictureBytes(name, picture.size, picture.channels);
  picture.samples.assign(pixels, pixels + size);
  return picture;
}
