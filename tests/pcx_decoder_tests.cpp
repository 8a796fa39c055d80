/*
 * Tests PCX decoding at two levels. Small hand-written byte sequences go straight to PcxDecoder,
 * cut into blocks at many places and delivered both by pixels and by runs. Whole files then go
 * through PcxReader from a real directory. Both levels collect their output in a Decoded, whose
 * callbacks build a grid of pixels and count whatever should not happen, so one set of comparisons
 * serves for all of them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pcx/pcx_format.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

// Lies outside 0 to 255, so it cannot be mistaken for a pixel value; this is why the grid holds
// int and not uint8_t.
constexpr int notDrawn = -1;
using Grid = std::vector<std::vector<int>>;

// The header stores the last column and row, not the size. A width or height of 0 therefore wraps
// to 65535 here, and the zero-size cases rely on the header turning that back into 0.
PcxHeader Header(uint16_t width, uint16_t height, uint16_t bytesPerLine, uint8_t encoding = 1) {
  PcxHeader header;
  header.manufacturer = 10;
  header.version = 5;
  header.encoding = encoding;
  header.bitsPerPixel = 8;
  header.nPlanes = 1;
  header.xmax = static_cast<uint16_t>(width - 1);
  header.ymax = static_cast<uint16_t>(height - 1);
  header.bytesPerLine = bytesPerLine;
  return header;
}

// Everything a decoder hands out: the pixels as a grid (notDrawn where nothing came), every
// pixel drawn twice or outside the picture's width, and the rows reported complete.
struct Decoded {
  explicit Decoded(uint32_t width) : width(width) {}

  uint32_t width;
  // Grows only when a pixel arrives, so trailing rows that got nothing are absent rather than
  // filled with notDrawn. A picture that draws nothing leaves an empty grid.
  Grid rows;
  int overdrawn = 0;
  int outside = 0;
  int emptyRuns = 0;
  // Only RunDrawer adds to this, and the reader test sets it back to 0 whenever a block is
  // reported done. A value left at the end means that pixels came after the last report.
  int drawnSinceBlockDone = 0;
  std::vector<uint32_t> rowsDone;

  void Draw(uint32_t column, uint32_t row, uint8_t value) {
    // This check must come first, because rows are only width entries long and a larger column
    // would index past their end.
    if (column >= width) {
      ++outside;
      return;
    }
    if (row >= rows.size()) rows.resize(row + 1, std::vector<int>(width, notDrawn));
    if (rows[row][column] != notDrawn) ++overdrawn;
    rows[row][column] = value;
  }
  auto Drawer() {
    // The callback holds a pointer to this object, so the Decoded must stay alive and in place
    // while a decoder uses it.
    return [this](uint32_t column, uint32_t row, uint8_t value) { Draw(column, row, value); };
  }
  auto RunDrawer() {
    return [this](uint32_t column, uint32_t row, uint8_t value, uint32_t count) {
      if (count == 0) ++emptyRuns;
      // Splitting a run into single draws gives the same grid and the same counts as decoding by
      // pixels, so both ways can be held against one expected result.
      for (uint32_t x = column; x < column + count; ++x) Draw(x, row, value);
      drawnSinceBlockDone += static_cast<int>(count);
    };
  }
  auto RowReporter() {
    return [this](uint32_t row) { rowsDone.push_back(row); };
  }
};

// Feeds the data in blocks cut at the given positions, a pixel or a run a call.
Decoded DecodeInBlocks(const PcxHeader& header, uint32_t rowsWanted,
                       const std::vector<uint8_t>& data, const std::vector<size_t>& cuts,
                       bool byRuns) {
  Decoded decoded(header.width());
  // One decoder takes all the blocks: its place in the row and a count byte still waiting for its
  // value must carry over from one call to the next.
  PcxDecoder decoder(header, rowsWanted);
  size_t start = 0;
  std::vector<size_t> ends = cuts;
  // Each position ends one block and starts the next, and the data size closes the last. A cut at
  // 2 in 6 bytes gives the blocks 0 to 1 and 2 to 5.
  ends.push_back(data.size());
  for (size_t end : ends) {
    if (byRuns) {
      decoder.FeedRuns(data.data() + start, end - start, decoded.RunDrawer(),
                       decoded.RowReporter());
    } else {
      decoder.Feed(data.data() + start, end - start, decoded.Drawer(), decoded.RowReporter());
    }
    start = end;
  }
  return decoded;
}

std::vector<int> Repeat(int value, size_t count) {
  return std::vector<int>(count, value);
}

std::vector<uint32_t> FirstRows(uint32_t count) {
  std::vector<uint32_t> rows;
  for (uint32_t row = 0; row < count; ++row) rows.push_back(row);
  return rows;
}

struct DecodeCase {
  std::string name;
  PcxHeader header;
  uint32_t rowsWanted;
  std::vector<uint8_t> data;
  Grid expected;  // the rows that receive pixels
  // Can be smaller than the number of expected rows, since a row cut short by the end of the data
  // is drawn but not reported complete.
  uint32_t rowsCompleted;
};

std::vector<uint8_t> WithPaletteTrailer(std::vector<uint8_t> data) {
  // The marker 12 is below 0xC0, so a decoder that ran on past the last row would take it for a
  // plain pixel and draw it.
  data.push_back(12);
  for (int i = 0; i < 768; ++i) data.push_back(static_cast<uint8_t>(i));
  return data;
}

// With Encoding 1, a byte of 0xC0 or more holds a repeat count in its low six bits and the next
// byte is the value. Runs end with the row: in the long run case a row takes 4 bytes, so 0xFF 5
// fills row 0 with 5s and its other 59 repeats are dropped. Row 1 then gets 7, 7, 8, and the 9 is
// its pad byte.
std::vector<DecodeCase> DecodeCases() {
  return {
      {"count 0 consumes its value and gives no pixel",
       Header(2, 1, 2),
       1,
       {0xC0, 0x22, 0x05, 0x06},
       {{5, 6}},
       1},
      {"0xC1 gives a single pixel of a high value",
       Header(2, 1, 2),
       1,
       {0xC1, 0xC5, 0x03},
       {{0xC5, 3}},
       1},
      {"0xFF gives 63 pixels", Header(63, 1, 64), 1, {0xFF, 0x07, 0x09}, {Repeat(7, 63)}, 1},
      {"odd width: the pad byte is decoded, not drawn",
       Header(3, 2, 4),
       2,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{1, 2, 3}, {5, 6, 7}},
       2},
      {"odd width with BytesPerLine equal to the width has no pad",
       Header(3, 2, 3),
       2,
       {1, 2, 3, 4, 5, 6},
       {{1, 2, 3}, {4, 5, 6}},
       2},
      {"extra bytes per line are skipped",
       Header(2, 2, 4),
       2,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{1, 2}, {5, 6}},
       2},
      {"extra bytes in one run are skipped",
       Header(2, 2, 6),
       2,
       {1, 2, 0xC4, 9, 5, 6, 0xC4, 9},
       {{1, 2}, {5, 6}},
       2},
      {"BytesPerLine below the width: rows of the even width",
       Header(3, 2, 0),
       2,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{1, 2, 3}, {5, 6, 7}},
       2},
      {"Encoding 0 is plain bytes",
       Header(2, 2, 2, 0),
       2,
       {0xC5, 0xFF, 0xC0, 0x01},
       {{0xC5, 0xFF}, {0xC0, 0x01}},
       2},
      {"a run crossing the row end is cut there",
       Header(2, 2, 2),
       2,
       {0xC3, 5, 7, 8},
       {{5, 5}, {7, 8}},
       2},
      {"a long run crossing the row end is cut there",
       Header(3, 2, 4),
       2,
       {0xFF, 5, 0xC2, 7, 8, 9},
       {{5, 5, 5}, {7, 7, 8}},
       2},
      {"fewer rows than the header says", Header(2, 3, 2), 3, {1, 2, 3, 4}, {{1, 2}, {3, 4}}, 2},
      {"a row cut short is drawn as far as it goes",
       Header(4, 2, 4),
       2,
       {1, 2, 3, 4, 5, 6},
       {{1, 2, 3, 4}, {5, 6, notDrawn, notDrawn}},
       1},
      {"width 0 draws nothing", Header(0, 2, 0), 2, {1, 2, 3, 4}, {}, 0},
      {"height 0 draws nothing", Header(2, 0, 2), 0, {1, 2, 3, 4}, {}, 0},
      {"the palette trailer after the last row is not decoded",
       Header(2, 2, 2),
       2,
       WithPaletteTrailer({1, 2, 3, 4}),
       {{1, 2}, {3, 4}},
       2},
      {"decoding stops at the last wanted row",
       Header(2, 3, 2),
       1,
       {1, 2, 3, 4, 5, 6},
       {{1, 2}},
       1},
  };
}

TEST(PcxDecoderTest, DecodesEachCaseWhereverTheBlocksAreCut) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    // The first set has no cut, then comes one set for each single position, then one that cuts
    // after every byte. Data of 4 bytes gives {}, {1}, {2}, {3} and {1, 2, 3}, so a count byte
    // gets separated from its value somewhere.
    std::vector<std::vector<size_t>> cutSets = {{}};
    for (size_t cut = 1; cut < c.data.size(); ++cut) cutSets.push_back({cut});
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < c.data.size(); ++cut) everyByte.push_back(cut);
    cutSets.push_back(everyByte);
    for (const std::vector<size_t>& cuts : cutSets) {
      for (bool byRuns : {false, true}) {
        SCOPED_TRACE("blocks cut at " + ::testing::PrintToString(cuts) +
                     (byRuns ? ", by runs" : ", by pixels"));
        Decoded decoded = DecodeInBlocks(c.header, c.rowsWanted, c.data, cuts, byRuns);
        EXPECT_EQ(decoded.rows, c.expected);
        EXPECT_EQ(decoded.overdrawn, 0);
        EXPECT_EQ(decoded.outside, 0);
        EXPECT_EQ(decoded.emptyRuns, 0);
        // Compares the whole list, so a row reported twice, out of order or too early fails as
        // well as a missing one.
        EXPECT_EQ(decoded.rowsDone, FirstRows(c.rowsCompleted));
      }
    }
  }
}

TEST(PcxDecoderTest, IsDoneOnceTheWantedRowsAreComplete) {
  PcxDecoder decoder(Header(2, 3, 2), 2);
  Decoded decoded(2);
  EXPECT_FALSE(decoder.done());
  // Ends in the middle of row 1, so the decoder may not call itself done yet. The 4 that follows
  // completes that row, and 5 and 6 belong to a third row nobody asked for.
  const std::vector<uint8_t> firstRows = {1, 2, 3};
  decoder.Feed(firstRows.data(), firstRows.size(), decoded.Drawer(), decoded.RowReporter());
  EXPECT_FALSE(decoder.done());
  const std::vector<uint8_t> rest = {4, 5, 6};
  decoder.Feed(rest.data(), rest.size(), decoded.Drawer(), decoded.RowReporter());
  EXPECT_TRUE(decoder.done());
  EXPECT_EQ(decoded.rows, (Grid{{1, 2}, {3, 4}}));
}

// Whole files through the reader: written with the test writer, read from a real directory in
// 2048-byte blocks.
struct FileCase {
  std::string name;
  PcxPicture picture;
  PcxFileOptions options;
  size_t keepBytes;     // 0: the whole file
  uint32_t rowsInFile;  // rows the data holds completely
};

Grid PictureRows(const PcxPicture& picture, uint32_t rows) {
  Grid grid;
  for (uint32_t y = 0; y < rows; ++y) {
    grid.emplace_back();
    for (uint32_t x = 0; x < picture.width; ++x) grid.back().push_back(picture.At(x, y));
  }
  return grid;
}

// Row 31 of this 64-wide picture ends in the only value that needs a count byte, and the 31
// rows above it take exactly 31 x 64 bytes, so that count byte is the last byte of the first
// 2048-byte block and its value the first of the second.
PcxPicture BlockBoundaryPicture() {
  return MakePicture(64, 40, [](uint32_t x, uint32_t y) {
    // Neighbouring pixels always differ, so no runs form, and values below 0xC0 need no count
    // byte: each of these pixels takes one byte. The exception sits at offset 31 * 64 + 63 = 2047
    // of the pixel data.
    return static_cast<uint8_t>(y == 31 && x == 63 ? 0xD5 : (x + 2 * y) % 0xC0);
  });
}

std::vector<FileCase> FileCases() {
  // All these values are 0xC0 or more, so they come back right only if the reader takes them as
  // plain bytes and not as counts.
  auto highValues = [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(0xC0 + x + 7 * y); };
  auto steps = [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x / 2 + 10 * y); };
  PcxFileOptions plain;
  plain.encoding = 0;
  PcxFileOptions noPad;
  noPad.bytesPerLine = 5;
  PcxFileOptions wideLines;
  wideLines.bytesPerLine = 9;
  // The steps picture has no such value, so a pad byte drawn by mistake stands out.
  wideLines.padValue = 0xEE;
  PcxFileOptions noTrailer;
  noTrailer.withPalette = false;
  return {
      {"count byte last of a 2048-byte block", BlockBoundaryPicture(), {}, 0, 40},
      {"Encoding 0", MakePicture(5, 3, highValues), plain, 0, 3},
      {"odd width without pad byte", MakePicture(5, 3, steps), noPad, 0, 3},
      {"BytesPerLine beyond the width", MakePicture(5, 3, steps), wideLines, 0, 3},
      // Each row of `steps` is two runs of two pixels: four bytes.
      {"file ends after two rows", MakePicture(4, 6, steps), noTrailer, 128 + 2 * 4, 2},
  };
}

TEST(PcxReaderTest, DecodesFilesOfOtherWriters) {
  ScopedTempDir dir;
  TestMachine machine;
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = EncodePcx(c.picture, c.options);
    // Cuts the encoded file short while its header still promises the full height, so the reader
    // meets the end of the file before the last wanted row.
    if (c.keepBytes != 0) bytes.resize(c.keepBytes);
    dir.Write("PICTURE.PCX", bytes);

    PcxReader reader(machine.run, "PICTURE.PCX");
    // Opening and reading the header must succeed before going on, since the width and the number
    // of rows for the decoding come from that header.
    ASSERT_TRUE(reader.Open());
    ASSERT_TRUE(reader.ReadHeader());
    Decoded decoded(reader.header().width());
    int blocksDone = 0;
    reader.Decode(reader.header().height(), decoded.RunDrawer(), decoded.RowReporter(), [&] {
      ++blocksDone;
      decoded.drawnSinceBlockDone = 0;
    });
    reader.Close();

    EXPECT_EQ(decoded.rows, PictureRows(c.picture, c.rowsInFile));
    EXPECT_EQ(decoded.overdrawn, 0);
    EXPECT_EQ(decoded.outside, 0);
    EXPECT_EQ(decoded.emptyRuns, 0);
    // What a block gave is all handed out before the next block is read or the decoding ends.
    EXPECT_GE(blocksDone, 1);
    EXPECT_EQ(decoded.drawnSinceBlockDone, 0);
    EXPECT_EQ(decoded.rowsDone, FirstRows(c.rowsInFile));
  }
}

// Guards the picture used in FileCases. If the test writer packed it differently, that case would
// still pass but no longer split a count byte from its value. 0xC1 is a count of 1, and 0xD5 is
// the pixel it stands for.
TEST(PcxReaderTest, BlockBoundaryPictureReallyPutsTheCountByteAtTheBoundary) {
  std::vector<uint8_t> bytes = EncodePcx(BlockBoundaryPicture());
  ASSERT_GT(bytes.size(), 128u + 2048u);
  EXPECT_EQ(bytes[128 + 2047], 0xC1);
  EXPECT_EQ(bytes[128 + 2048], 0xD5);
}

}  // namespace
