#include "image/quantise.h"

#include <dlfcn.h>
#include <libimagequant.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "image/image_error.h"

namespace {

struct AttrRelease {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageRelease {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultRelease {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

void Check(liq_error error, const char* step) {
  if (error == LIQ_OK) return;
  if (error == LIQ_OUT_OF_MEMORY) throw ImageError{"out of memory"};
  throw ImageError{std::string("the colour quantiser failed to ") + step + " (error " +
                   std::to_string(static_cast<int>(error)) + ")"};
}

// The address space the process has mapped, in bytes; 0 when it cannot be learnt.
uint64_t MappedBytes() {
  std::unique_ptr<FILE, int (*)(FILE*)> statm(std::fopen("/proc/self/statm", "r"), std::fclose);
  unsigned long long pages = 0;
  if (!statm || std::fscanf(statm.get(), "%llu", &pages) != 1) return 0;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The threads the quantiser may start under a limit on the address space: each reserves a stack
// of the stack limit's size, and their stacks may take a quarter of what is left (the rest is
// the quantiser's own memory). At least one: the caller's own.
int ThreadsWithin(uint64_t addressLimit, int processors) {
  rlimit stack{};
  uint64_t stackBytes = 8u << 20;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stackBytes = stack.rlim_cur;
  }
  const uint64_t perThread = stackBytes + (1u << 20);
  const uint64_t mapped = MappedBytes();
  if (mapped == 0 || mapped >= addressLimit) return 1;
  const uint64_t threads = (addressLimit - mapped) / 4 / perThread;
  return static_cast<int>(std::clamp<uint64_t>(threads, 1, std::max(processors, 1)));
}

// libimagequant spreads its work over OpenMP threads, one a processor. Under a limit on the
// address space their stacks alone may not fit, and libgomp then ends the process with a message
// of its own: the threads are made fewer before the work starts, in the OpenMP runtime that
// libimagequant loaded (none when it was built without one).
void LimitQuantiserThreads() {
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return;
  void* openMp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (openMp == nullptr) return;
  auto setThreads = reinterpret_cast<void (*)(int)>(dlsym(openMp, "omp_set_num_threads"));
  auto processors = reinterpret_cast<int (*)()>(dlsym(openMp, "omp_get_num_procs"));
  if (setThreads != nullptr && processors != nullptr) {
    setThreads(ThreadsWithin(space.rlim_cur, processors()));
  }
  dlclose(openMp);
}

}  // namespace

IndexedPicture QuantiseTexture(const RgbaPicture& source, int colours, bool dither) {
  std::unique_ptr<liq_attr, AttrRelease> attr(liq_attr_create());
  if (!attr) throw ImageError{"out of memory"};
  Check(liq_set_max_colors(attr.get(), colours), "take the number of colours");

  const int width = static_cast<int>(source.size.width);
  const int height = static_cast<int>(source.size.height);
  std::unique_ptr<liq_image, ImageRelease> image(
      liq_image_create_rgba(attr.get(), source.rgba.data(), width, height, 0));
  if (!image) throw ImageError{"the colour quantiser cannot take a picture of this size"};

  LimitQuantiserThreads();
  liq_result* quantised = nullptr;
  Check(liq_image_quantize(image.get(), attr.get(), &quantised), "find a palette");
  std::unique_ptr<liq_result, ResultRelease> result(quantised);
  Check(liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f), "set the dithering");

  IndexedPicture texture;
  texture.size = source.size;
  texture.pixels.resize(size_t{source.size.width} * source.size.height);
  Check(liq_write_remapped_image(result.get(), image.get(), texture.pixels.data(),
                                 texture.pixels.size()),
        "remap the picture");

  // The palette is final only after remapping, which may refine it.
  const liq_palette* palette = liq_get_palette(result.get());
  for (unsigned i = 0; i < palette->count; ++i) {
    texture.palette[i * 3] = palette->entries[i].r;
    texture.palette[i * 3 + 1] = palette->entries[i].g;
    texture.palette[i * 3 + 2] = palette->entries[i].b;
  }
  return texture;
}
