#include "image/jpeg_decoder.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <cstddef>
#include <cstdio>

#include <csetjmp>
#include <utility>

#include "image/image_error.h"

// libjpeg reports an error through error_exit, which must not return: it longjmps back to the
// setjmp of ReadJpegImage. That function therefore keeps no object with a destructor of its own;
// everything it fills is owned by its caller.

namespace {

// Encoders write about ten scans, elaborate progressions a few dozen. Each scan, however little
// it holds, has every block of its components visited again: a hundred scans of a 4096 x 4096
// picture take about a second.
constexpr int maxJpegScans = 100;

// The coefficients of a 4096 x 4096 progressive picture with four full-resolution components
// (CMYK) take 128 MiB: room for those and libjpeg's own buffers. With the decoded picture (48 MiB)
// and the file, a run stays within its 256 MiB.
constexpr long maxJpegMemory = 144L * 1024 * 1024;

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it as cinfo->err
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
};

// Everything one decode needs, owned by DecodeJpeg so that a longjmp skips no destructor.
struct JpegRead {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};
  DecodedPicture picture;
  std::vector<uint8_t> cmykRow;
};

JpegErrors& ErrorsOf(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegErrors*>(cinfo->err);
}

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  JpegErrors& errors = ErrorsOf(cinfo);
  cinfo->err->format_message(cinfo, errors.message);
  std::longjmp(errors.jump, 1);
}

// A file that ends early would come out with its lower part grey, or blurred for a progressive
// one: as a depth map that is a wrong picture, so the warning libjpeg gives for it is an error
// here. Its other warnings (stray bytes between markers, an odd marker) are common in files
// cameras write, and the picture they come with is whole.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) OnJpegError(cinfo);
}

void OnJpegProgress(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= maxJpegScans) return;
  JpegErrors& errors = ErrorsOf(cinfo);
  std::snprintf(errors.message, sizeof errors.message, "it has more than %d scans", maxJpegScans);
  std::longjmp(errors.jump, 1);
}

// 8-bit product of two 8-bit fractions, rounded.
uint8_t Product(uint32_t a, uint32_t b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

// Adobe's applications, which write nearly every CMYK JPEG, store each ink inverted (255 for no
// ink) and mark the file with their APP14 segment; without it the values are the inks.
void ConvertCmykRow(const uint8_t* cmyk, uint32_t width, bool inverted, uint8_t* rgb) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    uint32_t black = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) rgb[c] = Product(inverted ? cmyk[c] : 255u - cmyk[c], black);
  }
}

J_COLOR_SPACE OutputSpace(J_COLOR_SPACE stored) {
  if (stored == JCS_GRAYSCALE) return JCS_GRAYSCALE;
  if (stored == JCS_CMYK || stored == JCS_YCCK) return JCS_CMYK;
  return JCS_RGB;
}

void StartPicture(JpegRead& read, const std::string& name) {
  jpeg_decompress_struct& cinfo = read.cinfo;
  DecodedPicture& picture = read.picture;
  picture.size = {cinfo.output_width, cinfo.output_height};
  picture.channels = cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
  picture.samples.resize(PictureBytes(name, picture.size, picture.channels));
  if (cinfo.out_color_space == JCS_CMYK) read.cmykRow.resize(size_t{cinfo.output_width} * 4);
}

void ReadRows(JpegRead& read) {
  jpeg_decompress_struct& cinfo = read.cinfo;
  DecodedPicture& picture = read.picture;
  size_t rowBytes = size_t{picture.size.width} * picture.channels;
  bool cmyk = cinfo.out_color_space == JCS_CMYK;
  while (cinfo.output_scanline < cinfo.output_height) {
    uint8_t* row = &picture.samples[cinfo.output_scanline * rowBytes];
    JSAMPROW target = cmyk ? read.cmykRow.data() : row;
    jpeg_read_scanlines(&cinfo, &target, 1);
    if (cmyk) ConvertCmykRow(target, picture.size.width, cinfo.saw_Adobe_marker, row);
  }
}

bool ReadJpegImage(JpegRead& read, FileBytes bytes, const std::string& name) {
  jpeg_decompress_struct& cinfo = read.cinfo;
  if (setjmp(read.errors.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = maxJpegMemory;
  cinfo.progress = &read.progress;
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  CheckDecodedSize(name, {cinfo.image_width, cinfo.image_height});
  cinfo.out_color_space = OutputSpace(cinfo.jpeg_color_space);
  jpeg_start_decompress(&cinfo);
  StartPicture(read, name);
  ReadRows(read);
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

DecodedPicture DecodeJpeg(FileBytes bytes, const std::string& name) {
  JpegRead read;
  read.cinfo.err = jpeg_std_error(&read.errors.manager);
  read.errors.manager.error_exit = OnJpegError;
  read.errors.manager.emit_message = OnJpegMessage;
  read.progress.progress_monitor = OnJpegProgress;
  struct Release {
    jpeg_decompress_struct& cinfo;
    ~Release() { jpeg_destroy_decompress(&cinfo); }
  } release{read.cinfo};
  if (!ReadJpegImage(read, bytes, name)) {
    throw ImageError{"'" + name + "' is not a readable JPEG file: " + read.errors.message};
  }
  return std::move(read.picture);
}
