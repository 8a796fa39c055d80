#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "context/run_end.h"
#include "pc/files.h"

inline constexpr size_t pcxHeaderSize = 128;
inline constexpr size_t pcxPaletteSize = 769;  // the marker 12, then 256 x red, green, blue
inline constexpr size_t pcxBlockSize = 2048;
inline constexpr uint8_t pcxManufacturer = 10;
inline constexpr uint8_t pcxPaletteMarker = 12;

enum PcxResult : uint16_t { PcxOk = 0, PcxCannotOpen = 1, PcxNotPcx = 2, PcxNot8Bit = 4 };

// The fields of the 128-byte header, little-endian, read one at a time.
struct PcxHeader {
  uint8_t manufacturer = 0;
  uint8_t version = 0;
  uint8_t encoding = 0;
  uint8_t bitsPerPixel = 0;
  uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  uint16_t hDpi = 0, vDpi = 0;
  uint8_t nPlanes = 0;
  uint16_t bytesPerLine = 0;
  uint16_t paletteInfo = 0;
  uint16_t hScreenSize = 0, vScreenSize = 0;

  // Reads the fields from the first `count` bytes; bytes a short file does not have count as 0.
  static PcxHeader FromBytes(const uint8_t* bytes, size_t count);
  // Writes the fields into 128 bytes; every other byte is 0.
  std::array<uint8_t, pcxHeaderSize> ToBytes() const;

  // The size in 16-bit arithmetic: Xmax one less than Xmin gives width 0.
  uint16_t width() const { return static_cast<uint16_t>(xmax - xmin + 1); }
  uint16_t height() const { return static_cast<uint16_t>(ymax - ymin + 1); }
  // PcxOk for a 256-colour picture in one 8-bit plane; PcxNotPcx or PcxNot8Bit otherwise.
  PcxResult Test() const;
  // Pixel bytes per stored row: BytesPerLine where it holds the whole width (writers differ on
  // the pad byte of an odd width), the even width otherwise.
  uint32_t rowLength() const;
};

// The width made even: the pixel bytes of every row this program writes.
inline uint32_t evenWidth(uint32_t width) {
  return width + (width % 2);
}

// Tests a file and learns its size from the header; width and height are 0 unless PcxOk. When
// the file cannot be opened, `openError` (if given) receives the error.
uint16_t ProbePcx(Run& run, const std::string& name, uint16_t& width, uint16_t& height,
                  int* openError = nullptr);

// One PCX file open for reading by a reader that draws it. A read or close that fails ends the
// run through FailFile.
class PcxReader {
 public:
  PcxReader(Run& run, std::string name) : run_(run), name_(std::move(name)) {}

  // Opens the file; false when it cannot be opened, with the error in openError().
  bool Open();
  int openError() const { return openError_; }
  // The file's size in bytes.
  uint64_t Size();
  // Reads `size` bytes from `position`; bytes past the end of the file are left as they were.
  // Gives the number read.
  size_t ReadAt(uint64_t position, uint8_t* buffer, size_t size);
  // Reads the header from offset 0; true when it passes the tests of ProbePcx.
  bool ReadHeader();
  const PcxHeader& header() const { return header_; }
  // Closes the file.
  void Close();

  // Decodes the pixel data from offset 128 in 2048-byte blocks until `rowsWanted` rows are
  // complete or the data ends (see PcxDecoder::FeedRuns). Data that ends first leaves the rest as
  // it was, and a warning for the run's last screen. blockDone() follows the pixels of every
  // block, before the next block is read.
  template <typename DrawRun, typename RowDone, typename BlockDone>
  void Decode(uint32_t rowsWanted, DrawRun drawRun, RowDone rowDone, BlockDone blockDone);

 private:
  size_t ReadBlock(uint8_t* buffer, size_t size);
  // Notes, once per file and run, that the file held only `rowsHeld` rows.
  void WarnShort(uint32_t rowsHeld);
  // Adds a line for the run's last screen, once however often it is said.
  void Warn(const std::string& warning);

  Run& run_;
  std::string name_;
  std::unique_ptr<DosFile> file_;
  int openError_ = 0;
  PcxHeader header_;
};

// The decoding rules of the pixel data, fed in blocks, the state carried from block to block.
// drawPixel(column, row, value) gets every pixel of the picture's width; the pad byte of an odd
// row and any bytes beyond the width are decoded and skipped. rowDone(row) follows every
// complete row. A run that would cross the end of a row is cut there. Files with Encoding 0 hold
// plain pixel bytes.
class PcxDecoder {
 public:
  PcxDecoder(const PcxHeader& header, uint32_t rowsWanted)
      : width_(header.width()),
        rowLength_(header.rowLength()),
        rowsWanted_(header.width() == 0 ? 0 : rowsWanted),
        runLengthCoded_(header.encoding != 0) {}

  // True once the wanted rows are complete; no more bytes are needed.
  bool done() const { return row_ >= rowsWanted_; }
  // The rows decoded whole so far.
  uint32_t rowsDone() const { return row_; }

  // Decodes the bytes of one block, up to the end of the last wanted row.
  template <typename DrawPixel, typename RowDone>
  void Feed(const uint8_t* bytes, size_t size, DrawPixel drawPixel, RowDone rowDone) {
    FeedRuns(
        bytes, size,
        [&](uint32_t column, uint32_t row, uint8_t value, uint32_t count) {
          for (uint32_t x = column; x < column + count; ++x) drawPixel(x, row, value);
        },
        rowDone);
  }
  // The same, with drawRun(column, row, value, count) for every `count` pixels of one value in a
  // row, left to right, instead of a call a pixel.
  template <typename DrawRun, typename RowDone>
  void FeedRuns(const uint8_t* bytes, size_t size, DrawRun drawRun, RowDone rowDone) {
    for (size_t i = 0; i < size && !done(); ++i) {
      uint8_t byte = bytes[i];
      if (valueExpected_) {
        valueExpected_ = false;
        uint32_t end = column_ + count_ < rowLength_ ? column_ + count_ : rowLength_;
        uint32_t drawnEnd = end < width_ ? end : width_;
        if (column_ < drawnEnd) drawRun(column_, row_, byte, drawnEnd - column_);
        column_ = end;
      } else if (runLengthCoded_ && byte >= 0xC0) {
        count_ = byte & 0x3F;
        valueExpected_ = true;
        continue;
      } else {
        if (column_ < width_) drawRun(column_, row_, byte, 1);
        ++column_;
      }
      if (column_ == rowLength_) {
        rowDone(row_);
        column_ = 0;
        ++row_;
      }
    }
  }

 private:
  uint32_t width_;
  uint32_t rowLength_;
  uint32_t rowsWanted_;
  bool runLengthCoded_;
  uint32_t row_ = 0;
  uint32_t column_ = 0;
  bool valueExpected_ = false;
  uint32_t count_ = 0;
};

template <typename DrawRun, typename RowDone, typename BlockDone>
void PcxReader::Decode(uint32_t rowsWanted, DrawRun drawRun, RowDone rowDone, BlockDone blockDone) {
  PcxDecoder decoder(header_, rowsWanted);
  if (decoder.done()) return;
  if (int error = file_->Seek(pcxHeaderSize); error != 0) FailFile(run_, name_, error);
  std::array<uint8_t, pcxBlockSize> block;
  while (!decoder.done()) {
    size_t filled = ReadBlock(block.data(), block.size());
    if (filled == 0) return WarnShort(decoder.rowsDone());
    decoder.FeedRuns(block.data(), filled, drawRun, rowDone);
    blockDone();
  }
}
