#include "image/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "image/frame_canvas.h"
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
  // giflib sets no error at all when a frame's descriptor is cut short.
  const bool early =
      error == 0 || error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON;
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

// Decodes the frame whose descriptor has just been read onto an RGBA picture, its corner at
// (left, top): its transparent colour, and what it does not cover, left as they are.
void ReadFrame(const GifFile& file, int transparent, DecodedPicture& picture, uint32_t left,
               uint32_t top) {
  const GifImageDesc& frame = file.gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : file.gif->SColorMap;
  if (colours == nullptr) {
    throw ImageError{"'" + file.name + "' is not a readable GIF file: a frame has no colours"};
  }
  const auto width = static_cast<uint32_t>(frame.Width);
  const auto height = static_cast<uint32_t>(frame.Height);
  CheckDecodedSize(file.name, {width, height});
  std::vector<GifPixelType> line(width);
  for (uint32_t y : RowOrder(height, frame.Interlace)) {
    file.Check(DGifGetLine(file.gif, line.data(), static_cast<int>(width)));
    const uint64_t row = uint64_t{top} + y;
    if (row >= picture.size.height) continue;
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t column = uint64_t{left} + x;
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
  ReadFrame(file, transparent, picture, static_cast<uint32_t>(gif->Image.Left),
            static_cast<uint32_t>(gif->Image.Top));
  picture.remark = FramesLeftRemark(name, CountFramesLeft(file), "frame");
  return picture;
}

namespace {

// What the extensions before a frame say of it, and of the whole.
struct GifControl {
  int transparent = NO_TRANSPARENT_COLOR;
  int disposal = DISPOSAL_UNSPECIFIED;
  uint32_t delayMs = 0;
};

// The looping extension's count is of the times played after the first: 0 for ever.
void ReadLoopCount(const GifFile& file, GifByteType*& block, uint32_t& plays) {
  if (block == nullptr || block[0] != 11) return;
  std::string id(reinterpret_cast<const char*>(block + 1), 11);
  if (id != "NETSCAPE2.0" && id != "ANIMEXTS1.0") return;
  file.Check(DGifGetExtensionNext(file.gif, &block));
  if (block != nullptr && block[0] >= 3 && block[1] == 1) {
    const uint32_t loops = block[2] | uint32_t{block[3]} << 8;
    plays = loops == 0 ? 0 : loops + 1;
  }
}

// Reads an extension block: a graphic control's fields into `control`, a looping count into
// `plays`; the others are read past.
void ReadAnimationExtension(const GifFile& file, GifControl& control, uint32_t& plays) {
  int code = 0;
  GifByteType* block = nullptr;
  file.Check(DGifGetExtension(file.gif, &code, &block));
  GraphicsControlBlock gcb;
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
      DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
    control = {gcb.TransparentColor, gcb.DisposalMode, uint32_t(gcb.DelayTime) * 10};
  }
  if (code == APPLICATION_EXT_FUNC_CODE) ReadLoopCount(file, block, plays);
  while (block != nullptr) file.Check(DGifGetExtensionNext(file.gif, &block));
}

struct GifOutline {
  uint32_t frames = 0;
  PictureSize screen;
};

// The frames' count and the screen, from a walk through the file that decodes no pixel.
GifOutline OutlineGif(FileBytes bytes, const std::string& name) {
  GifInput input{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
  if (gif == nullptr) FailGif(name, error);
  GifFile file{gif, name};
  GifOutline outline{0, {static_cast<uint32_t>(gif->SWidth), static_cast<uint32_t>(gif->SHeight)}};
  for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
    file.Check(DGifGetRecordType(gif, &record));
    if (record == EXTENSION_RECORD_TYPE) ReadExtension(file, NO_TRANSPARENT_COLOR);
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    file.Check(DGifGetImageDesc(gif));
    // A screen of no size is the first frame's.
    if (outline.frames++ == 0 && (outline.screen.width == 0 || outline.screen.height == 0)) {
      outline.screen = {static_cast<uint32_t>(gif->Image.Left + gif->Image.Width),
                        static_cast<uint32_t>(gif->Image.Top + gif->Image.Height)};
    }
    CheckDecodedSize(
        name, {static_cast<uint32_t>(gif->Image.Width), static_cast<uint32_t>(gif->Image.Height)});
    SkipFrame(file);
  }
  if (outline.frames == 0) {
    throw ImageError{"'" + name + "' is not a readable GIF file: it holds no frame"};
  }
  return outline;
}

// Decodes the frame whose descriptor has just been read onto `canvas`, adds the canvas to the
// frames, and leaves the canvas as the frame's disposal asks for the next.
void ReadAnimationFrame(const GifFile& file, const GifControl& control, FrameCanvas& canvas,
                        FrameList& frames) {
  const GifImageDesc& desc = file.gif->Image;
  const FrameRect rect{static_cast<uint32_t>(desc.Left), static_cast<uint32_t>(desc.Top),
                       static_cast<uint32_t>(desc.Width), static_cast<uint32_t>(desc.Height)};
  DecodedPicture frame;
  frame.size = {rect.width, rect.height};
  frame.channels = 4;
  frame.samples.assign(PictureBytes(file.name, frame.size, 4), 0);
  ReadFrame(file, control.transparent, frame, 0, 0);
  std::vector<uint8_t> before;
  if (control.disposal == DISPOSE_PREVIOUS) before = canvas.Save();
  canvas.Place(frame, rect, true);
  frames.Add(canvas.Picture(), control.delayMs);
  if (control.disposal == DISPOSE_BACKGROUND) canvas.Clear(rect);
  if (control.disposal == DISPOSE_PREVIOUS) canvas.Restore(std::move(before));
  GifFreeSavedImages(file.gif);
  file.gif->ImageCount = 0;
}

}  // namespace

PictureFrames DecodeGifFrames(FileBytes bytes, const std::string& name) {
  const GifOutline outline = OutlineGif(bytes, name);
  // The canvas, and its copy for a frame that restores what was before it.
  const uint64_t canvasBytes = PictureBytes(name, outline.screen, 4);
  FrameList frames(name);
  frames.Expect(outline.frames, outline.screen, 2 * canvasBytes);
  FrameCanvas canvas(outline.screen, 4, false);
  GifInput input{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadFromMemory, &error);
  if (gif == nullptr) FailGif(name, error);
  GifFile file{gif, name};
  GifControl control;
  uint32_t plays = 1;
  for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
    file.Check(DGifGetRecordType(gif, &record));
    if (record == EXTENSION_RECORD_TYPE) ReadAnimationExtension(file, control, plays);
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    file.Check(DGifGetImageDesc(gif));
    ReadAnimationFrame(file, control, canvas, frames);
    control = {};
  }
  return frames.Take(plays);
}
