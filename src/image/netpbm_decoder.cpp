#include "image/netpbm_decoder.h"

#include <pam.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include "image/image_error.h"

// libnetpbm reports an error by a longjmp to the buffer given to pm_setjmpbuf. ReadNetpbmImage,
// which holds the setjmp, therefore keeps no object with a destructor of its own; everything it
// fills is owned by its caller.

namespace {

// libnetpbm takes its error function without a context of its own, so the reason waits here from
// pm_error until its longjmp lands. Its jump buffer is one for the whole process as well: netpbm
// files are decoded one at a time.
thread_local char netpbmReason[256];

void KeepReason(const char* message) {
  std::snprintf(netpbmReason, sizeof netpbmReason, "%s", message);
}

// Its other messages are remarks on the header, nothing a picture needs.
void IgnoreMessage(const char*) {}

// The bytes as a stream that ends with one more newline than the file has: libnetpbm reads a
// character past each number of a plain file, and would refuse a file that ends right after its
// last digit, though nothing in it is missing.
struct NetpbmStream {
  FileBytes bytes;
  size_t position = 0;

  size_t Size() const { return bytes.size() + 1; }
};

ssize_t ReadStream(void* cookie, char* data, size_t size) {
  auto* stream = static_cast<NetpbmStream*>(cookie);
  size_t count = std::min(size, stream->Size() - stream->position);
  for (size_t i = 0; i < count; ++i, ++stream->position) {
    bool inFile = stream->position < stream->bytes.size();
    data[i] = inFile ? static_cast<char>(stream->bytes[stream->position]) : '\n';
  }
  return static_cast<ssize_t>(count);
}

// libnetpbm and CheckNetpbmHeader ask where the stream is, to know where the raster starts.
int SeekStream(void* cookie, off64_t* offset, int whence) {
  auto* stream = static_cast<NetpbmStream*>(cookie);
  off64_t base = whence == SEEK_CUR   ? static_cast<off64_t>(stream->position)
                 : whence == SEEK_END ? static_cast<off64_t>(stream->Size())
                                      : 0;
  off64_t target = base + *offset;
  if (target < 0 || target > static_cast<off64_t>(stream->Size())) return -1;
  stream->position = static_cast<size_t>(target);
  *offset = target;
  return 0;
}

FILE* OpenStream(NetpbmStream& stream) {
  return fopencookie(&stream, "r", cookie_io_functions_t{ReadStream, nullptr, SeekStream, nullptr});
}

// Everything one decode needs, owned by DecodeNetpbm so that a longjmp skips no destructor.
struct NetpbmRead {
  NetpbmStream stream;
  FILE* file = nullptr;
  struct pam header {};
  tuple* row = nullptr;
  std::jmp_buf jump;
  std::jmp_buf* previousJump = nullptr;
  DecodedPicture picture;
};

[[noreturn]] void FailNetpbm(const std::string& name, const std::string& reason) {
  throw ImageError{"'" + name + "' is not a readable netpbm file: " + reason};
}

bool IsRaw(int format) {
  return format == RPBM_FORMAT || format == RPGM_FORMAT || format == RPPM_FORMAT ||
         format == PAM_FORMAT;
}

// The fewest bytes the raster can take: a raw sample is at least a byte and a raw bitmap's pixel a
// bit; a plain sample is at least a digit.
size_t LeastRasterBytes(const pam& header) {
  size_t rows = static_cast<size_t>(header.height);
  size_t columns = static_cast<size_t>(header.width);
  if (header.format == RPBM_FORMAT) return (columns + 7) / 8 * rows;
  size_t sampleBytes = IsRaw(header.format) ? header.bytes_per_sample : 1;
  return columns * rows * header.depth * sampleBytes;
}

// libnetpbm tells the planes of GRAYSCALE_ALPHA and RGB_ALPHA tuples, not yet those of
// BLACKANDWHITE_ALPHA: grey, then alpha.
void CompleteTupleType(pam& header) {
  if (header.visual || std::strcmp(header.tuple_type, "BLACKANDWHITE_ALPHA") != 0) return;
  if (header.depth < 2) return;
  header.visual = 1;
  header.color_depth = 1;
  header.have_opacity = 1;
  header.opacity_plane = 1;
}

// Refuses, before the picture's memory is taken, a size CheckDecodedSize refuses, tuples that are
// not a picture's, and a header that promises more pixels than the rest of the file could hold.
void CheckNetpbmHeader(const NetpbmRead& read, size_t fileSize, const std::string& name) {
  const pam& header = read.header;
  CheckDecodedSize(name,
                   {static_cast<uint32_t>(header.width), static_cast<uint32_t>(header.height)});
  if (!header.visual || header.depth > 4) {
    FailNetpbm(name, "its tuple type '" + std::string(header.tuple_type) + "' with " +
                         std::to_string(header.depth) + " planes is not a picture's");
  }
  // The stream's added newline may end the header: then nothing of the file is left.
  long rasterStart = std::ftell(read.file);
  size_t left = rasterStart >= 0 && static_cast<size_t>(rasterStart) < fileSize
                    ? fileSize - static_cast<size_t>(rasterStart)
                    : 0;
  if (left < LeastRasterBytes(header)) {
    FailNetpbm(name, "the file ends before its last pixel");
  }
}

void StartPicture(NetpbmRead& read, const std::string& name) {
  const pam& header = read.header;
  DecodedPicture& picture = read.picture;
  picture.size = {static_cast<uint32_t>(header.width), static_cast<uint32_t>(header.height)};
  picture.channels = header.color_depth + (header.have_opacity ? 1 : 0);
  picture.sixteenBit = header.maxval > 255;
  size_t sampleBytes = picture.sixteenBit ? 2 : 1;
  picture.samples.resize(PictureBytes(name, picture.size, picture.channels * sampleBytes));
  read.row = pnm_allocpamrow(&header);
}

// A sample scaled from 0..maxval to the picture's 8 or 16 bits, rounded, and stored.
void StoreSample(DecodedPicture& picture, size_t at, sample value, sample maxValue) {
  if (!picture.sixteenBit) {
    picture.samples[at] = static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue);
    return;
  }
  auto level = static_cast<uint16_t>((value * 65535 + maxValue / 2) / maxValue);
  std::memcpy(&picture.samples[at * 2], &level, 2);
}

void ReadRows(NetpbmRead& read, const std::string& name) {
  const pam& header = read.header;
  DecodedPicture& picture = read.picture;
  // The colour planes come first; the opacity plane may be any after them.
  unsigned planes[4] = {0, 1, 2, 3};
  if (header.have_opacity) planes[header.color_depth] = header.opacity_plane;
  size_t at = 0;
  for (uint32_t y = 0; y < picture.size.height; ++y) {
    pnm_readpamrow(&header, read.row);
    for (uint32_t x = 0; x < picture.size.width; ++x) {
      for (uint32_t c = 0; c < picture.channels; ++c, ++at) {
        sample value = read.row[x][planes[c]];
        if (value > header.maxval) FailNetpbm(name, "a sample is above its maxval");
        StoreSample(picture, at, value, header.maxval);
      }
    }
  }
}

bool ReadNetpbmImage(NetpbmRead& read, size_t fileSize, const std::string& name) {
  pm_setjmpbufsave(&read.jump, &read.previousJump);
  if (setjmp(read.jump)) return false;
  pnm_readpaminit(read.file, &read.header, sizeof read.header);
  CompleteTupleType(read.header);
  CheckNetpbmHeader(read, fileSize, name);
  StartPicture(read, name);
  ReadRows(read, name);
  return true;
}

}  // namespace

DecodedPicture DecodeNetpbm(FileBytes bytes, const std::string& name) {
  NetpbmRead read;
  read.stream.bytes = bytes;
  read.file = OpenStream(read.stream);
  if (read.file == nullptr) FailNetpbm(name, std::strerror(errno));
  netpbmReason[0] = '\0';
  pm_setusererrormsgfn(KeepReason);
  pm_setusermessagefn(IgnoreMessage);
  struct Release {
    NetpbmRead& read;
    ~Release() {
      pm_setjmpbuf(read.previousJump);
      pm_setusererrormsgfn(nullptr);
      pm_setusermessagefn(nullptr);
      if (read.row != nullptr) pnm_freepamrow(read.row);
      std::fclose(read.file);
    }
  } release{read};
  if (!ReadNetpbmImage(read, bytes.size(), name)) {
    FailNetpbm(name, netpbmReason[0] != '\0' ? netpbmReason : "libnetpbm gave no reason");
  }
  return std::move(read.picture);
}
