#include "image/png_io.h"

#include <libdeflate.h>
#include <png.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "image/image_error.h"

// libpng reports an error by a longjmp back to the setjmp of the call that started the work. The
// functions holding a setjmp therefore keep no object with a destructor of their own, and every
// callback finishes its C++ work before it calls png_error, so that the jump skips no destructor.

namespace {

struct PngSession {
  FileBytes input;
  size_t position = 0;
  // The pass and the row of the picture whose decoding completes it, and whether it has been
  // decoded: nothing of the file is read after it.
  int lastPass = 0;
  uint32_t lastRow = 0;
  bool rowsDone = false;
  std::vector<uint8_t>* output = nullptr;
  char error[200] = "";
  char warning[200] = "";
};

// libpng refuses a header with "Invalid IHDR data" after a warning for each of its faults: the
// first of those says why.
void OnError(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  bool header = std::strcmp(message, "Invalid IHDR data") == 0 && session->warning[0] != '\0';
  std::snprintf(session->error, sizeof session->error, "%s", header ? session->warning : message);
  png_longjmp(png, 1);
}

// libpng's other warnings (an odd colour profile, a damaged text chunk) concern nothing that a
// depth map or a texture keeps.
void OnWarning(png_structp png, png_const_charp message) {
  auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
  if (session->warning[0] == '\0') {
    std::snprintf(session->warning, sizeof session->warning, "%s", message);
  }
}

// The value ReadPngImage's setjmp gives when the read ends because the picture is complete.
constexpr int rowsCompleteJump = 2;

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  // After its last row libpng inflates whatever data follows, however much it unpacks to, to
  // check that the stream ends there: a few megabytes of zeros would take it minutes.
  if (session->rowsDone) png_longjmp(png, rowsCompleteJump);
  if (session->input.size() - session->position < length) png_error(png, "the file ends early");
  std::memcpy(data, session->input.data() + session->position, length);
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

// The picture and the row pointers libpng writes through: the caller of the function that holds
// the setjmp owns them.
struct PngRead {
  DecodedPicture picture;
  std::vector<png_bytep> rows;
};

// Deflate packs at most about 1032 bytes into one: a file that small cannot hold a picture that
// large, whatever its header says.
constexpr size_t maxDeflateRatio = 1100;

// No chunk a picture needs is that large.
constexpr png_alloc_size_t maxChunkBytes = 8 * 1024 * 1024;

// Refuses, from the header alone and before the picture's memory is taken, a picture too large to
// be read or larger than its file could hold.
void CheckPngSize(png_structp png, png_infop info, const std::string& name, size_t fileSize) {
  PictureSize size{png_get_image_width(png, info), png_get_image_height(png, info)};
  CheckDecodedSize(name, size);
  size_t storedBytes = (png_get_rowbytes(png, info) + 1) * size_t{size.height};
  if (storedBytes / maxDeflateRatio > fileSize) {
    throw ImageError{"'" + name + "' is not a readable PNG file: far too little data for " +
                     std::to_string(size.width) + "x" + std::to_string(size.height) + " pixels"};
  }
}

// Called by libpng for each row it decodes, before the row goes into the picture: notes the one
// that completes it.
void NoteRow(png_structp png, png_row_infop, png_bytep) {
  auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
  session->rowsDone = session->rowsDone || (png_get_current_pass_number(png) == session->lastPass &&
                                            png_get_current_row_number(png) == session->lastRow);
}

// The last pass that holds pixels of the picture, and the last of its rows, as a row of the
// picture: with the interlace handled, libpng numbers rows so in every pass.
void FindLastRow(png_structp png, png_infop info, PngSession& session) {
  uint32_t width = png_get_image_width(png, info);
  uint32_t height = png_get_image_height(png, info);
  session.lastPass = 0;
  session.lastRow = height - 1;
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) return;
  for (int pass = 6; pass >= 0; --pass) {
    if (PNG_PASS_COLS(width, pass) == 0 || PNG_PASS_ROWS(height, pass) == 0) continue;
    session.lastPass = pass;
    session.lastRow = PNG_ROW_FROM_PASS_ROW(PNG_PASS_ROWS(height, pass) - 1, pass);
    return;
  }
}

// The samples as the file holds them, at their own depth, in the machine's byte order.
void SetTransforms(png_structp png) {
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  if constexpr (std::endian::native == std::endian::little) png_set_swap(png);
  png_set_interlace_handling(png);
  png_set_read_user_transform_fn(png, NoteRow);
}

// Reads the picture's rows and stops there: the chunks after them (and their checksums) are not
// read, as nothing in them changes the picture.
bool ReadPngImage(png_structp png, png_infop info, const std::string& name, PngSession& session,
                  PngRead& read) {
  switch (setjmp(png_jmpbuf(png))) {
    case 0:
      break;
    case rowsCompleteJump:
      return true;
    default:
      return false;
  }
  png_read_info(png, info);
  CheckPngSize(png, info, name, session.input.size());
  FindLastRow(png, info, session);
  SetTransforms(png);
  png_read_update_info(png, info);
  DecodedPicture& picture = read.picture;
  picture.size = {png_get_image_width(png, info), png_get_image_height(png, info)};
  picture.channels = png_get_channels(png, info);
  picture.sixteenBit = png_get_bit_depth(png, info) == 16;
  size_t rowBytes = size_t{picture.size.width} * picture.channels * (picture.sixteenBit ? 2 : 1);
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row size");
  picture.samples.resize(rowBytes * picture.size.height);
  read.rows.resize(picture.size.height);
  for (uint32_t y = 0; y < picture.size.height; ++y) {
    read.rows[y] = &picture.samples[y * rowBytes];
  }
  png_read_image(png, read.rows.data());
  return true;
}

bool WriteSampleImage(png_structp png, png_infop info, const DecodedPicture& picture,
                      png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  int colourType = picture.channels == 3   ? PNG_COLOR_TYPE_RGB
                   : picture.channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                                           : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, picture.size.width, picture.size.height, picture.sixteenBit ? 16 : 8,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // PNG holds 16-bit samples most significant byte first.
  if (picture.sixteenBit && std::endian::native == std::endian::little) png_set_swap(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// Encodes through `write`, which sets up the picture's header and writes its rows.
template <typename Write>
std::vector<uint8_t> EncodePng(uint32_t height, size_t rowBytes, const uint8_t* pixels,
                               Write write) {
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
  if (info == nullptr) throw ImageError{"out of memory"};
  png_set_write_fn(png, &session, WriteToMemory, FlushMemory);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(&pixels[y * rowBytes]);
  if (!write(png, info, rows.data())) {
    throw ImageError{std::string("cannot encode the PNG: ") + session.error};
  }
  return bytes;
}

// The palette PNG is written here rather than by libpng: filter None on every row (what libpng
// chooses for a palette picture too, since neighbouring indices say nothing of each other) and
// one libdeflate call over all rows, in half the time zlib takes at its default level. Level 6:
// the faster levels match greedily, which loses most on captures of few colours (a two-colour
// texture made files 1.6 to 3.8 times as large at levels 2 and 1); at 6 the files of noise, of
// random colours and of the README's example are smaller than zlib's, those of the bundled TEXT
// and GRADIENT textures 12 % and 1 % larger.
constexpr int deflateLevel = 6;

void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk of `type` around `size` bytes of data already at the end of `bytes`, behind the
// eight bytes kept for its length and type at `start`.
void CloseChunk(std::vector<uint8_t>& bytes, size_t start, const char* type) {
  uint32_t size = static_cast<uint32_t>(bytes.size() - start - 8);
  for (int i = 0; i < 4; ++i) bytes[start + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
  std::memcpy(&bytes[start + 4], type, 4);
  AppendBigEndian(bytes, static_cast<uint32_t>(libdeflate_crc32(0, &bytes[start + 4], size + 4)));
}

void AppendChunk(std::vector<uint8_t>& bytes, const char* type, const uint8_t* data, size_t size) {
  size_t start = bytes.size();
  bytes.resize(start + 8);
  bytes.insert(bytes.end(), data, data + size);
  CloseChunk(bytes, start, type);
}

// The rows of `rowBytes` bytes each, each behind its filter byte (0, None).
std::vector<uint8_t> UnfilteredRows(const uint8_t* pixels, size_t rowBytes, uint32_t height) {
  std::vector<uint8_t> rows((rowBytes + 1) * height);
  for (size_t y = 0; y < height; ++y) {
    rows[y * (rowBytes + 1)] = 0;
    std::memcpy(&rows[y * (rowBytes + 1) + 1], &pixels[y * rowBytes], rowBytes);
  }
  return rows;
}

uint8_t Paeth(int left, int up, int upLeft) {
  int p = left + up - upLeft;
  int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
}

// The rows each behind the filter of the five that leaves the smallest sum of its bytes taken
// as signed, as libpng chooses: what suits a photograph's smooth colours.
std::vector<uint8_t> AdaptivelyFilteredRows(const uint8_t* pixels, size_t rowBytes, uint32_t height,
                                            size_t pixelBytes) {
  std::vector<uint8_t> rows((rowBytes + 1) * height);
  std::vector<uint8_t> zeros(rowBytes, 0);
  std::array<std::vector<uint8_t>, 5> tried;
  for (auto& row : tried) row.resize(rowBytes);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = &pixels[y * rowBytes];
    const uint8_t* above = y > 0 ? row - rowBytes : zeros.data();
    for (size_t i = 0; i < rowBytes; ++i) {
      int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
      int upLeft = i >= pixelBytes ? above[i - pixelBytes] : 0;
      tried[0][i] = row[i];
      tried[1][i] = static_cast<uint8_t>(row[i] - left);
      tried[2][i] = static_cast<uint8_t>(row[i] - above[i]);
      tried[3][i] = static_cast<uint8_t>(row[i] - (left + above[i]) / 2);
      tried[4][i] = static_cast<uint8_t>(row[i] - Paeth(left, above[i], upLeft));
    }
    size_t best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (size_t filter = 0; filter < tried.size(); ++filter) {
      uint64_t sum = 0;
      for (uint8_t byte : tried[filter]) sum += byte < 128 ? byte : 256 - byte;
      if (sum < bestSum) bestSum = sum, best = filter;
    }
    rows[y * (rowBytes + 1)] = static_cast<uint8_t>(best);
    std::memcpy(&rows[y * (rowBytes + 1) + 1], tried[best].data(), rowBytes);
  }
  return rows;
}

// The filtered rows as one zlib stream.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& rows) {
  struct Compressor {
    libdeflate_compressor* handle = libdeflate_alloc_compressor(deflateLevel);
    ~Compressor() { libdeflate_free_compressor(handle); }
  } compressor;
  if (compressor.handle == nullptr) throw std::bad_alloc();
  std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(compressor.handle, rows.size()));
  size_t size = libdeflate_zlib_compress(compressor.handle, rows.data(), rows.size(), stream.data(),
                                         stream.size());
  if (size == 0) throw ImageError{"cannot encode the PNG: the compressed rows do not fit"};
  stream.resize(size);
  return stream;
}

// Bands of rows (of `stride` bytes each) from all along `rows`, joined: a sample to judge how a
// whole stream of them compresses.
std::vector<uint8_t> SampleRows(const std::vector<uint8_t>& rows, size_t stride) {
  constexpr size_t bandRows = 8, everyBand = 16;
  const size_t height = rows.size() / stride;
  if (height <= bandRows * everyBand) return rows;
  std::vector<uint8_t> sample;
  for (size_t y = 0; y + bandRows <= height; y += bandRows * everyBand) {
    sample.insert(sample.end(), rows.begin() + y * stride, rows.begin() + (y + bandRows) * stride);
  }
  return sample;
}

// The image's data: its rows unfiltered, or, for colours (`pixelBytes` above 1), filtered where
// a sample of them compresses smaller so, since the filters that suit a photograph cost a tiled
// texture's repeats (a textured print came out 43 % larger filtered, a photograph's 35 % larger
// not).
void AppendImageData(std::vector<uint8_t>& bytes, const uint8_t* pixels, size_t rowBytes,
                     uint32_t height, size_t pixelBytes) {
  std::vector<uint8_t> rows = UnfilteredRows(pixels, rowBytes, height);
  if (pixelBytes > 1) {
    std::vector<uint8_t> filtered = AdaptivelyFilteredRows(pixels, rowBytes, height, pixelBytes);
    if (Compressed(SampleRows(filtered, rowBytes + 1)).size() <
        Compressed(SampleRows(rows, rowBytes + 1)).size()) {
      rows = std::move(filtered);
    }
  }
  const std::vector<uint8_t> stream = Compressed(rows);
  AppendChunk(bytes, "IDAT", stream.data(), stream.size());
}

// A PNG of 8 bits a sample: its header of `colourType`, the chunks `extra` appends after it
// (a palette), its rows.
template <typename Extra>
std::vector<uint8_t> EncodeEightBitPng(PictureSize size, uint8_t colourType, size_t rowBytes,
                                       const uint8_t* pixels, Extra extra) {
  if (size.width == 0 || size.height == 0) {
    throw ImageError{"cannot encode the PNG: a picture of no pixels"};
  }
  static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> bytes(std::begin(signature), std::end(signature));
  std::vector<uint8_t> header;
  AppendBigEndian(header, size.width);
  AppendBigEndian(header, size.height);
  // 8 bits a sample, the colour type, deflate, the standard filters, not interlaced.
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  AppendChunk(bytes, "IHDR", header.data(), header.size());
  extra(bytes);
  AppendImageData(bytes, pixels, rowBytes, size.height, colourType == 2 ? 3 : 1);
  AppendChunk(bytes, "IEND", nullptr, 0);
  return bytes;
}

}  // namespace

DecodedPicture DecodePng(FileBytes bytes, const std::string& name) {
  PngSession session;
  session.input = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  struct Release {
    png_structp& png;
    png_infop& info;
    ~Release() { png_destroy_read_struct(&png, &info, nullptr); }
  } release{png, info};
  if (info == nullptr) throw ImageError{"out of memory"};
  // A side may be as long as the most pixels a picture may have; CheckDecodedSize says why a
  // size is refused.
  png_set_user_limits(png, maxPicturePixels, maxPicturePixels);
  png_set_chunk_malloc_max(png, maxChunkBytes);
  // Only the chunks that make the picture (IHDR, PLTE, tRNS, IDAT, IEND) are read: libpng takes
  // the memory a text or profile chunk claims before reading it, whatever the file holds, and no
  // other chunk matters here (colours are not managed).
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_read_fn(png, &session, ReadFromMemory);
  PngRead read;
  if (!ReadPngImage(png, info, name, session, read)) {
    throw ImageError{"'" + name + "' is not a readable PNG file: " + session.error};
  }
  return std::move(read.picture);
}

std::vector<uint8_t> EncodePalettePng(const IndexedPicture& picture) {
  return EncodeEightBitPng(
      picture.size, 3, picture.size.width, picture.pixels.data(), [&](std::vector<uint8_t>& bytes) {
        AppendChunk(bytes, "PLTE", picture.palette.data(), picture.palette.size());
      });
}

std::vector<uint8_t> EncodeGreyPng(const DecodedPicture& picture) {
  size_t rowBytes = size_t{picture.size.width} * picture.channels * (picture.sixteenBit ? 2 : 1);
  return EncodePng(picture.size.height, rowBytes, picture.samples.data(),
                   [&](png_structp png, png_infop info, png_bytepp rows) {
                     return WriteSampleImage(png, info, picture, rows);
                   });
}

std::vector<uint8_t> EncodeRgbPng(const DecodedPicture& picture) {
  if (picture.channels != 3 || picture.sixteenBit) return EncodeGreyPng(picture);
  return EncodeEightBitPng(picture.size, 2, size_t{picture.size.width} * 3, picture.samples.data(),
                           [](std::vector<uint8_t>&) {});
}
