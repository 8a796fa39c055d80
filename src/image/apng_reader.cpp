#include "image/apng_reader.h"

#include <zlib.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "image/frame_canvas.h"
#include "image/image_error.h"
#include "image/png_io.h"

namespace {

constexpr uint8_t pngSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};

uint32_t BigEndian(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

struct Chunk {
  std::string_view type;
  FileBytes data;
  FileBytes whole;  // length, type, data and checksum
  bool CheckSumHolds() const {
    const uint8_t* stored = data.data() + data.size();
    uLong sum = crc32(0, whole.data() + 4, static_cast<uInt>(4 + data.size()));
    return sum == BigEndian(stored);
  }
};

// The chunk at `at`, or none where the file ends before it does.
std::optional<Chunk> ChunkAt(FileBytes bytes, size_t at) {
  if (bytes.size() - at < 12) return std::nullopt;
  const uint64_t length = BigEndian(&bytes[at]);
  if (length > bytes.size() - at - 12) return std::nullopt;
  return Chunk{std::string_view(reinterpret_cast<const char*>(&bytes[at + 4]), 4),
               bytes.subspan(at + 8, length), bytes.subspan(at, length + 12)};
}

bool HasSignature(FileBytes bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0;
}

// One frame: where it stands, how long, what it does to the canvas, and its compressed data.
struct ApngFrame {
  FrameRect rect;
  uint64_t delayMs = 0;
  uint8_t dispose = 0;  // 0 none, 1 to transparent black, 2 back to the canvas before it
  uint8_t blend = 0;    // 0 replace, 1 over
  std::vector<FileBytes> data;
};

// What the frames' own PNG files are made of: the header and the chunks before the image data
// that give colours, and each frame.
struct ApngLayout {
  FileBytes header;  // the data of IHDR
  std::vector<FileBytes> colourChunks;
  uint32_t plays = 0;
  bool imageDataIsFirstFrame = false;  // when the first frame's control comes before it
  std::vector<ApngFrame> frames;

  PictureSize Size() const { return {BigEndian(&header[0]), BigEndian(&header[4])}; }
};

[[noreturn]] void FailApng(const std::string& name, const std::string& why) {
  throw ImageError{"'" + name + "' is not a readable PNG file: " + why};
}

ApngFrame ReadFrameControl(const Chunk& chunk, const std::string& name, PictureSize canvas,
                           size_t number) {
  const std::string frame = "frame " + std::to_string(number);
  if (chunk.data.size() != 26) FailApng(name, frame + "'s control chunk has a wrong length");
  const uint8_t* d = chunk.data.data();
  ApngFrame result;
  result.rect = {BigEndian(d + 12), BigEndian(d + 16), BigEndian(d + 4), BigEndian(d + 8)};
  const FrameRect& r = result.rect;
  if (r.width == 0 || r.height == 0 || r.left > canvas.width || r.width > canvas.width - r.left ||
      r.top > canvas.height || r.height > canvas.height - r.top) {
    FailApng(name, frame + " does not lie within the picture");
  }
  const uint32_t numerator = uint32_t{d[20]} << 8 | d[21];
  const uint32_t denominator =
      (uint32_t{d[22]} << 8 | d[23]) == 0 ? 100 : uint32_t{d[22]} << 8 | d[23];
  result.delayMs = (uint64_t{numerator} * 1000 + denominator / 2) / denominator;
  result.dispose = d[24];
  result.blend = d[25];
  if (result.dispose > 2 || result.blend > 1) {
    FailApng(name, frame + " has an unknown dispose or blend operation");
  }
  // The first frame has nothing before it to go back to.
  if (number == 1 && result.dispose == 2) result.dispose = 1;
  return result;
}

// Adds one chunk to the layout: `imageData` is whether the image data has begun.
void AddChunk(const Chunk& chunk, const std::string& name, ApngLayout& layout, bool& imageData) {
  const bool animationChunk = chunk.type == "acTL" || chunk.type == "fcTL" || chunk.type == "fdAT";
  if (animationChunk && !chunk.CheckSumHolds()) {
    FailApng(name, "its " + std::string(chunk.type) + " chunk is damaged (checksum)");
  }
  if (chunk.type == "IHDR" && chunk.data.size() == 13) layout.header = chunk.data;
  if (!imageData && (chunk.type == "PLTE" || chunk.type == "tRNS")) {
    layout.colourChunks.push_back(chunk.whole);
  }
  if (chunk.type == "acTL" && !imageData && chunk.data.size() == 8) {
    layout.plays = BigEndian(&chunk.data[4]);
  }
  if (chunk.type == "fcTL" && !layout.header.empty()) {
    layout.frames.push_back(ReadFrameControl(chunk, name, layout.Size(), layout.frames.size() + 1));
  }
  if (chunk.type == "IDAT") {
    if (!imageData) layout.imageDataIsFirstFrame = !layout.frames.empty();
    imageData = true;
    if (layout.imageDataIsFirstFrame) layout.frames[0].data.push_back(chunk.data);
  }
  if (chunk.type == "fdAT") {
    if (layout.frames.empty() || chunk.data.size() < 4)
      FailApng(name, "frame data without a frame");
    layout.frames.back().data.push_back(chunk.data.subspan(4));
  }
}

ApngLayout ReadLayout(FileBytes bytes, const std::string& name) {
  ApngLayout layout;
  bool imageData = false;
  for (size_t at = 8;;) {
    std::optional<Chunk> chunk = ChunkAt(bytes, at);
    if (!chunk) FailApng(name, "the file ends early");
    if (chunk->type == "IEND") break;
    AddChunk(*chunk, name, layout, imageData);
    at += chunk->whole.size();
  }
  if (layout.header.empty()) FailApng(name, "it has no header");
  if (layout.frames.empty()) FailApng(name, "its animation has no frame");
  for (size_t i = 0; i < layout.frames.size(); ++i) {
    if (layout.frames[i].data.empty())
      FailApng(name, "frame " + std::to_string(i + 1) + " has no data");
  }
  return layout;
}

void PutChunk(std::vector<uint8_t>& out, const char* type, FileBytes data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out,
               static_cast<uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

// A PNG of the frame alone: the file's header at the frame's size, its colours, the frame's data.
std::vector<uint8_t> FramePng(const ApngLayout& layout, const ApngFrame& frame) {
  std::vector<uint8_t> png(pngSignature, pngSignature + 8);
  std::vector<uint8_t> header;
  PutBigEndian(header, frame.rect.width);
  PutBigEndian(header, frame.rect.height);
  header.insert(header.end(), layout.header.begin() + 8, layout.header.end());
  PutChunk(png, "IHDR", header);
  for (FileBytes chunk : layout.colourChunks) png.insert(png.end(), chunk.begin(), chunk.end());
  for (FileBytes data : frame.data) PutChunk(png, "IDAT", data);
  PutChunk(png, "IEND", {});
  return png;
}

// The bytes a canvas of the file's kind takes: grey or colour with alpha, at its depth.
uint64_t CanvasBytes(const ApngLayout& layout, const std::string& name) {
  const uint8_t depth = layout.header[8];
  const uint8_t colourType = layout.header[9];
  const uint32_t channels = colourType == 0 || colourType == 4 ? 2 : 4;
  return PictureBytes(name, layout.Size(), channels * (depth == 16 ? 2 : 1));
}

}  // namespace

bool IsAnimatedPng(FileBytes bytes) {
  if (!HasSignature(bytes)) return false;
  for (size_t at = 8;;) {
    std::optional<Chunk> chunk = ChunkAt(bytes, at);
    if (!chunk || chunk->type == "IDAT" || chunk->type == "IEND") return false;
    if (chunk->type == "acTL") return true;
    at += chunk->whole.size();
  }
}

DecodedPicture DecodeFirstApngFrame(FileBytes bytes, const std::string& name) {
  ApngLayout layout;
  try {
    layout = ReadLayout(bytes, name);
  } catch (const ImageError&) {
    // Its picture as a viewer that knows no animation shows it, as the program showed it before
    // it read animations.
    return DecodePng(bytes, name);
  }
  const ApngFrame& first = layout.frames[0];
  DecodedPicture frame = DecodePng(FramePng(layout, first), name);
  // The format asks the first frame to cover the whole picture; one that does not stands on
  // transparent black.
  if (!(frame.size == layout.Size())) {
    FrameCanvas canvas(layout.Size(), frame.channels <= 2 ? 2 : 4, frame.sixteenBit);
    canvas.Place(frame, first.rect, false);
    frame = canvas.Picture();
  }
  frame.remark = FramesLeftRemark(name, layout.frames.size() - 1, "frame");
  return frame;
}

PictureFrames DecodeApngFrames(FileBytes bytes, const std::string& name) {
  FrameList frames(name);
  if (!IsAnimatedPng(bytes)) {
    frames.Add(DecodePng(bytes, name), 0);
    return frames.Take(1);
  }
  const ApngLayout layout = ReadLayout(bytes, name);
  const uint64_t canvasBytes = CanvasBytes(layout, name);
  frames.Expect(layout.frames.size(), layout.Size(), 2 * canvasBytes);
  std::optional<FrameCanvas> canvas;
  for (const ApngFrame& control : layout.frames) {
    const DecodedPicture frame = DecodePng(FramePng(layout, control), name);
    if (!canvas) canvas.emplace(layout.Size(), frame.channels <= 2 ? 2 : 4, frame.sixteenBit);
    std::vector<uint8_t> before;
    if (control.dispose == 2) before = canvas->Save();
    canvas->Place(frame, control.rect, control.blend == 1);
    frames.Add(canvas->Picture(), control.delayMs);
    if (control.dispose == 1) canvas->Clear(control.rect);
    if (control.dispose == 2) canvas->Restore(std::move(before));
  }
  return frames.Take(layout.plays);
}
