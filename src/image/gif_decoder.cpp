#include "image/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "image/image_error.h"

namespace {

struct GifInput {
  FileBytes bytes;
  size_t position = 0;
};

// giflib takes a short read as the end of the file.
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* input = static_cast<GifInput*>(gif->UserData);
  size_t count = std::min(static_cast<size_t>(length), input->bytes.size() - input->position);
  std::memcpy(buffer, input->bytes.data() + input->position, count);
  input->position += count;
  return static_cast<int>(count);
}

[[noreturn]] void FailGif(const std::string& name, int error) {
  const bool early = error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON;
  const char* reason = early ? "the file ends early" : GifErrorString(error);
  throw ImageError{"'" + name + "' is not a readable GIF file: " +
                   (reason != nullptr ? reason : "giflib refused it")};
}

struct GifFile {
  GifFileType* gif;
  const std::string& name;
  ~GifFile() { DGifCloseFile(gif, nullptr); }
  void Check(int done) const {
    if (done != GIF_OK) FailGif(name, gif->Error);
  }
};

// The transparent colour of the frame an extension block comes before, or NO_TRANSPARENT_COLOR.
// The extension's other blocks are read past.
int ReadExtension(const GifFile& file, int transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  file.Check(DGifGetExtension(file.gif, &code, &block));
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock control;
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      transparent = control.TransparentColor;
    }
  }
  while (block != nullptr) file.Check(DGifGetExtensionNext(file.gif, &block));
  return transparent;
}

// The rows of a frame in the order the file holds them: the four passes of an interlaced one.
std::vector<uint32_t> RowOrder(uint32_t height, bool interlaced) {
  std::vector<uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const uint32_t starts[] = {0, 4, 2, 1};
  const uint32_t steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (uint32_t y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  }
  return rows;
}

// Decodes the frame whose descriptor has just been read onto the picture's screen.
void ReadFrame(const GifFile& file, int transparent, DecodedPicture& picture) {
  const GifImageDesc& frame = file.gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : file.gif->SColorMap;
  if (colours == nullptr) {
    throw ImageError{"'" + file.name +
                     "' is not a readable GIF file: its first frame has no colours"};
  }
  const auto width = static_cast<uint32_t>(frame.Width);
  const auto height = static_cast<uint32_t>(frame.Height);
  CheckDecodedSize(file.name, {width, height});
  std::vector<GifPixelType> line(width);
  for (uint32_t y : RowOrder(height, frame.Interlace)) {
    file.Check(DGifGetLine(file.gif, line.data(), static_cast<int>(width)));
    const uint64_t row = uint64_t{static_cast<uint32_t>(frame.Top)} + y;
    if (row >= picture.size.height) continue;
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t column = uint64_t{static_cast<uint32_t>(frame.Left)} + x;
      if (column >= picture.size.width) break;
      const int index = line[x];
      if (index == transparent || index >= colours->ColorCount) continue;
      const GifColorType& colour = colours->Colors[index];
      uint8_t* pixel = &picture.samples[(row * picture.size.width + column) * 4];
      pixel[0] = colour.Red;
      pixel[1] = colour.Green;
      pixel[2] = colour.Blue;
      pixel[3] = 255;
    }
  }
}

// Reads past a frame's compressed data without decoding it.
void SkipFrame(const GifFile& file) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  file.Check(DGifGetCode(file.gif, &codeSize, &block));
  while (block != nullptr) file.Check(DGifGetCodeNext(file.gif, &block));
  // giflib keeps every frame's descriptor it has read: a file of millions of empty frames would
  // take more memory than the picture.
  GifFreeSavedImages(file.gif);
  file.gif->ImageCount = 0;
}

// The frames after the first, read past: as many as are whole where the file ends early or is
// spoilt after the first, which is a picture as it is.
uint32_t CountFramesLeft(const GifFile& file) {
  uint32_t frames = 0;
  try {
    for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
      file.Check(DGifGetRecordType(file.gif, &record));
      if (record == EXTENSION_RECORD_TYPE) ReadExtension(file, NO_TRANSPARENT_COLOR);
      if (record != IMAGE_DESC_RECORD_TYPE) continue;
      file.Check(DGifGetImageDesc(file.gif));
      SkipFrame(file);
      ++frames;
    }
  } catch (const ImageError&) {
  }
  return frames;
}

}  // namespace

DecodedPicture DecodeGif(FileBytes bytes, const std::string& name) {
  GifInput input{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
  if (gif == nullptr) FailGif(name, error);
  GifFile file{gif, name};
  int transparent = NO_TRANSPARENT_COLOR;
  for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != IMAGE_DESC_RECORD_TYPE;) {
    file.Check(DGifGetRecordType(gif, &record));
    if (record == TERMINATE_RECORD_TYPE) {
      throw ImageError{"'" + name + "' is not a readable GIF file: it holds no frame"};
    }
    if (record == EXTENSION_RECORD_TYPE) transparent = ReadExtension(file, transparent);
  }
  file.Check(DGifGetImageDesc(gif));
  DecodedPicture picture;
  picture.size = {static_cast<uint32_t>(gif->SWidth), static_cast<uint32_t>(gif->SHeight)};
  // A screen of no size is the first frame's.
  if (picture.size.width == 0 || picture.size.height == 0) {
    picture.size = {static_cast<uint32_t>(gif->Image.Left + gif->Image.Width),
                    static_cast<uint32_t>(gif->Image.Top + gif->Image.Height)};
  }
  CheckDecodedSize(name, picture.size);
  picture.channels = 4;
  picture.samples.assign(PictureBytes(name, picture.size, 4), 0);
  ReadFrame(file, transparent, picture);
  if (uint32_t frames = CountFramesLeft(file); frames != 0) {
    picture.remark = "'" + name + "' has " + std::to_string(frames) + " more frame" +
                     (frames == 1 ? "" : "s") + ", left out: only the first is read";
  }
  return picture;
}
