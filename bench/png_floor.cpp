// The floor of a run that reads PNG pictures and saves a PNG capture: a process that only decodes
// the pictures (libdeflate, the rows' filters undone) and writes a palette PNG of the capture's
// size (libdeflate level 1), under a temporary name, fsync'd, then renamed into place, as the
// program's file services commit a file. bench/run times it beside the program.
//
//   kaldrix_png_floor OUTPUT WIDTH HEIGHT PICTURE...
//
// The pictures: 8 or 16 bits a sample, not interlaced, no palette (bench/run's and the README's).
// The capture's rows are the first picture's, repeated to the capture's size: what is deflated
// is a picture's content, not a run of zeros.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Big32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

bool ReadFile(const char* name, Bytes& bytes) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t chunk[65536];
  ssize_t count;
  while ((count = read(fd, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + count);
  return close(fd) == 0 && count == 0;
}

int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row's filter undone, a loop of its own for each filter type.
bool Unfilter(uint8_t type, const uint8_t* in, const uint8_t* up, uint8_t* out, size_t size,
              size_t pixelBytes) {
  auto left = [&](size_t x) { return x >= pixelBytes ? out[x - pixelBytes] : 0; };
  switch (type) {
    case 0:
      std::memcpy(out, in, size);
      return true;
    case 1:
      for (size_t x = 0; x < size; ++x) out[x] = static_cast<uint8_t>(in[x] + left(x));
      return true;
    case 2:
      for (size_t x = 0; x < size; ++x) out[x] = static_cast<uint8_t>(in[x] + up[x]);
      return true;
    case 3:
      for (size_t x = 0; x < size; ++x)
        out[x] = static_cast<uint8_t>(in[x] + (left(x) + up[x]) / 2);
      return true;
    case 4:
      for (size_t x = 0; x < size; ++x) {
        int c = x >= pixelBytes ? up[x - pixelBytes] : 0;
        out[x] = static_cast<uint8_t>(in[x] + Paeth(left(x), up[x], c));
      }
      return true;
    default:
      return false;
  }
}

// The rows of an 8-bit or 16-bit, not interlaced PNG, filters undone; false for anything else.
bool DecodePng(const Bytes& file, Bytes& rows, size_t& rowBytes) {
  if (file.size() < 33 || (file[24] != 8 && file[24] != 16) || file[28] != 0) return false;
  static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  uint32_t width = Big32(&file[16]), height = Big32(&file[20]);
  size_t pixelBytes = file[25] <= 6 ? channels[file[25]] * (file[24] / 8) : 0;
  if (pixelBytes == 0) return false;
  rowBytes = width * pixelBytes;
  Bytes data;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = Big32(&file[at]);
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
      data.insert(data.end(), &file[at + 8], &file[at + 8 + length]);
    }
    at += 12 + length;
  }
  Bytes filtered((rowBytes + 1) * height);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  bool inflated = libdeflate_zlib_decompress(inflater, data.data(), data.size(), filtered.data(),
                                             filtered.size(), nullptr) == LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(inflater);
  if (!inflated) return false;
  rows.assign(rowBytes * height, 0);
  Bytes zeros(rowBytes, 0);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* in = &filtered[y * (rowBytes + 1)];
    uint8_t* out = &rows[y * rowBytes];
    const uint8_t* up = y > 0 ? out - rowBytes : zeros.data();
    if (!Unfilter(in[0], in + 1, up, out, rowBytes, pixelBytes)) return false;
  }
  return true;
}

void AppendChunk(Bytes& png, const char* type, const uint8_t* data, size_t size) {
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(size >> shift));
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data, data + size);
  uint32_t crc = libdeflate_crc32(0, &png[start], size + 4);
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
}

Bytes EncodePalettePng(const Bytes& source, uint32_t width, uint32_t height) {
  Bytes filtered((size_t{width} + 1) * height);
  size_t from = 0;
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = &filtered[y * (width + 1)];
    row[0] = 0;
    for (size_t x = 0; x < width;) {
      size_t part = std::min(width - x, source.size() - from);
      std::memcpy(row + 1 + x, &source[from], part);
      x += part;
      from = (from + part) % source.size();
    }
  }
  libdeflate_compressor* deflater = libdeflate_alloc_compressor(1);
  Bytes data(libdeflate_zlib_compress_bound(deflater, filtered.size()));
  data.resize(libdeflate_zlib_compress(deflater, filtered.data(), filtered.size(), data.data(),
                                       data.size()));
  libdeflate_free_compressor(deflater);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
  AppendChunk(png, "IHDR", header, sizeof header);
  AppendChunk(png, "PLTE", palette, sizeof palette);
  AppendChunk(png, "IDAT", data.data(), data.size());
  AppendChunk(png, "IEND", nullptr, 0);
  return png;
}

bool WriteDurably(const std::string& name, const Bytes& bytes) {
  std::string temporary = name + ".floor.tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  return rename(temporary.c_str(), name.c_str()) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: kaldrix_png_floor OUTPUT WIDTH HEIGHT PICTURE...\n");
    return 2;
  }
  Bytes first;
  for (int i = 4; i < argc; ++i) {
    Bytes file, rows;
    size_t rowBytes = 0;
    if (!ReadFile(argv[i], file) || !DecodePng(file, rows, rowBytes)) {
      std::fprintf(stderr, "%s: not a PNG read here\n", argv[i]);
      return 1;
    }
    if (first.empty()) first = std::move(rows);
  }
  Bytes png = EncodePalettePng(first, static_cast<uint32_t>(std::atoi(argv[2])),
                               static_cast<uint32_t>(std::atoi(argv[3])));
  if (!WriteDurably(argv[1], png)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
