/*
 * Wraps the C++ import in C functions that answer with 1 or 0 and a KaldrixImportResult. Each
 * conversion runs inside Guarded, which clears the result, does the work and turns the exceptions
 * it catches into a message. Keep and KeepPicture copy what the work made into a malloc'ed buffer
 * and fixed arrays, so no C++ object crosses to the caller, who hands the buffer back through
 * KaldrixReleaseImportResult.
 */
#include "image/import_module_interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "image/image_error.h"
#include "image/png_io.h"

namespace {

void Fail(KaldrixImportResult* result, const char* message) {
  // A message longer than 511 characters is cut to fit, and the text is always terminated.
  std::snprintf(result->error, sizeof result->error, "%s", message);
}

// Runs `work` and turns whatever it throws into the result's message.
template <typename Work>
int Guarded(KaldrixImportResult* result, Work work) {
  *result = KaldrixImportResult{};
  try {
    work();
    return 1;
  } catch (const ImageError& error) {
    Fail(result, error.message.c_str());
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so it must be caught before the general handler to get
    // this message.
    Fail(result, "There is not enough memory to read it");
  } catch (const std::exception& error) {
    Fail(result, error.what());
  }
  // Frees a buffer that Keep may have stored before the failure; the message in result->error
  // stays.
  KaldrixReleaseImportResult(result);
  return 0;
}

void Keep(const std::vector<uint8_t>& bytes, KaldrixImportResult* result) {
  // malloc(0) may give null, which the next line would take for a lack of memory, so empty input
  // asks for one byte.
  result->bytes = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (result->bytes == nullptr) throw std::bad_alloc();
  std::memcpy(result->bytes, bytes.data(), bytes.size());
  result->size = bytes.size();
}

void KeepPicture(const IndexedPicture& picture, KaldrixImportResult* result) {
  Keep(picture.pixels, result);
  result->width = picture.size.width;
  result->height = picture.size.height;
  std::memcpy(result->palette, picture.palette.data(), sizeof result->palette);
  std::snprintf(result->remark, sizeof result->remark, "%s", picture.remark.c_str());
}

}  // namespace

extern "C" int KaldrixImportInterfaceVersion(void) {
  return KALDRIX_IMPORT_INTERFACE_VERSION;
}

extern "C" int KaldrixImportDepthMap(const uint8_t* bytes, size_t size, const char* name,
                                     uint32_t limitWidth, uint32_t limitHeight,
                                     KaldrixImportResult* result) {
  return Guarded(result, [&] {
    KeepPicture(ModuleDepthMap(FileBytes(bytes, size), name, {limitWidth, limitHeight}), result);
  });
}

extern "C" int KaldrixImportTexture(const uint8_t* bytes, size_t size, const char* name,
                                    KaldrixImportResult* result) {
  return Guarded(result, [&] { KeepPicture(ModuleTexture(FileBytes(bytes, size), name), result); });
}

extern "C" int KaldrixEncodePalettePng(const uint8_t* pixels, uint32_t width, uint32_t height,
                                       const uint8_t* palette, KaldrixImportResult* result) {
  return Guarded(result, [&] {
    IndexedPicture picture;
    picture.size = {width, height};
    // Widened before multiplying: in 32 bits, 65536 by 65536 would wrap to 0.
    picture.pixels.assign(pixels, pixels + size_t{width} * height);
    std::memcpy(picture.palette.data(), palette, picture.palette.size());
    Keep(EncodePalettePng(picture), result);
  });
}

extern "C" void KaldrixReleaseImportResult(KaldrixImportResult* result) {
  std::free(result->bytes);
  // With the pointer null, a second release of the same result frees nothing.
  result->bytes = nullptr;
  result->size = 0;
}
