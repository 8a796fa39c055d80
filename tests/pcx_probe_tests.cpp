/*
 * Tests how a PCX file is judged from its 128-byte header before any pixel is decoded. Made-up
 * headers go through ProbePcx for the result code and size, then come real files that are missing,
 * named in another case, or failing while read or closed. The last tests use PcxHeader alone, for
 * its row length rule and its conversion to bytes and back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pcx/pcx_format.h"
#include "support/faulty_files.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

// Starts from the smallest header the probe accepts: 10 at offset 0, 8 bits at offset 3 and one
// plane at offset 65. The pairs then overwrite single bytes, so a case names only what matters to
// it. With the window left at zeros the picture is 1 by 1.
std::vector<uint8_t> Header(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  std::vector<uint8_t> header(128, 0);
  header[0] = 10;
  header[3] = 8;
  header[65] = 1;
  for (auto [offset, value] : bytes) header[offset] = value;
  return header;
}

struct ProbeCase {
  std::string what;
  std::vector<uint8_t> bytes;
  uint16_t result, width, height;
};

// GoogleTest finds this overload by argument type and shows the case's name in place of a dump of
// its bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.what;
}

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, ResultAndSize) {
  const ProbeCase& c = GetParam();
  ScopedTempDir dir;
  dir.Write("PIC.PCX", c.bytes);
  TestMachine m;
  // Neither size is 77 in any case, so a probe that left them untouched on failure would be
  // noticed; the failing cases expect 0.
  uint16_t width = 77, height = 77;
  EXPECT_EQ(ProbePcx(m.run, "PIC.PCX", width, height), c.result);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

// Sizes are last minus first plus 1, in 16 bits: 19 - 10 + 1 = 10 for the window, and 4 - 5 + 1 =
// 0 for the one that wraps. The header with 11 at offset 0 and 1 bit per pixel is wrong in two
// ways and shows which check comes first.
INSTANTIATE_TEST_SUITE_P(
    Headers, Probe,
    ::testing::Values(
        ProbeCase{"window", Header({{4, 10}, {8, 19}, {6, 5}, {10, 5}}), PcxOk, 10, 1},
        ProbeCase{"four bits", Header({{3, 4}}), PcxNot8Bit, 0, 0},
        ProbeCase{"not pcx", Header({{0, 0}}), PcxNotPcx, 0, 0},
        ProbeCase{"manufacturer first", Header({{0, 11}, {3, 1}}), PcxNotPcx, 0, 0},
        ProbeCase{"version and encoding 0", Header({{1, 0}, {2, 0}, {8, 9}, {10, 3}}), PcxOk, 10,
                  4},
        // ImageMagick writes true colour as three 8-bit planes: no colour indices to read.
        ProbeCase{"three planes", Header({{65, 3}}), PcxNot8Bit, 0, 0},
        ProbeCase{"width wraps to 0", Header({{4, 5}, {8, 4}}), PcxOk, 0, 1},
        ProbeCase{"largest", Header({{8, 0xFE}, {9, 0xFF}, {10, 0xFE}, {11, 0xFF}}), PcxOk, 65535,
                  65535},
        ProbeCase{"empty file", {}, PcxNotPcx, 0, 0},
        // A short file's missing header bytes count as 0, the plane count among them.
        ProbeCase{"four bytes", {10, 5, 1, 8}, PcxNot8Bit, 0, 0}));

TEST(ProbeFiles, CannotOpen) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "DIR.PCX");
  TestMachine m;
  uint16_t width = 1, height = 1;
  EXPECT_EQ(ProbePcx(m.run, "MISSING.PCX", width, height), PcxCannotOpen);
  EXPECT_EQ(ProbePcx(m.run, "DIR.PCX", width, height), PcxCannotOpen);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST(ProbeFiles, FoundWhateverItsCase) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "Pics");
  dir.Write("Pics/Rabbit.Pcx", EncodePcx(MakePicture(30, 20, [](auto, auto) { return 1; })));
  chmod((dir.path() / "Pics/Rabbit.Pcx").c_str(), 0444);
  TestMachine m;
  uint16_t width = 0, height = 0;
  EXPECT_EQ(ProbePcx(m.run, "PICS\\RABBIT.PCX", width, height), PcxOk);
  EXPECT_EQ(width, 30);
  EXPECT_EQ(ProbePcx(m.run, "pics/rabbit.pcx", width, height), PcxOk);
}

TEST(ProbeFiles, FailedReadOrCloseEndsTheRunWithTheError) {
  ScopedTempDir dir;
  dir.Write("RABBIT.PCX", EncodePcx(MakePicture(30, 20, [](auto, auto) { return 1; })));
  for (bool closeFails : {false, true}) {
    FaultyFiles files;
    // Reads are numbered from 1, so 0 lets them all through and leaves the close as the only
    // fault.
    files.faults.failReadNumber = closeFails ? 0 : 1;
    files.faults.failClose = closeFails;
    TestMachine m({"rabbit"}, true, &files);
    EXPECT_EQ(m.RunToEnd(), EIO);
    EXPECT_EQ(m.Row(6), "Error with file 'RABBIT.PCX': Input/output error (error 5).");
    EXPECT_NE(m.Row(3).find("Error occured!"), std::string::npos);
  }
}

// A stored length below the width is replaced by the width rounded up to even: 7 with 6 gives 8,
// and 6 with 0 gives 6. An odd length that holds the width, such as 7 with 7, is kept.
TEST(Header, RowLengthFollowsBytesPerLineWhenItHoldsTheWidth) {
  const struct {
    uint16_t width, bytesPerLine;
    uint32_t rowLength;
  } cases[] = {{7, 8, 8}, {7, 7, 7}, {7, 0, 8}, {7, 6, 8}, {6, 10, 10}, {6, 0, 6}};
  for (const auto& c : cases) {
    PcxHeader header;
    header.xmax = c.width - 1;
    header.bytesPerLine = c.bytesPerLine;
    EXPECT_EQ(header.rowLength(), c.rowLength) << c.width << " " << c.bytesPerLine;
  }
}

TEST(Header, BytesRoundTrip) {
  PcxHeader header;
  header.manufacturer = 10;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xmax = 640;
  header.ymax = 0x1234;
  header.hDpi = 640;
  header.vDpi = 480;
  header.nPlanes = 1;
  header.bytesPerLine = 642;
  header.hScreenSize = 640;
  header.vScreenSize = 480;
  std::array<uint8_t, 128> bytes = header.ToBytes();
  // Words are stored low byte first: 640 is 0x0280, giving 0x80 and then 0x02. BytesPerLine, 642
  // or 0x0282, follows the same order at offset 66.
  EXPECT_EQ(bytes[8], 0x80);
  EXPECT_EQ(bytes[9], 0x02);
  EXPECT_EQ(bytes[66], 0x82);
  EXPECT_EQ(bytes[67], 0x02);
  PcxHeader back = PcxHeader::FromBytes(bytes.data(), bytes.size());
  EXPECT_EQ(back.ToBytes(), bytes);
  // The last column counts as part of the picture, so an xmax of 640 makes it 641 wide.
  EXPECT_EQ(back.width(), 641);
  EXPECT_EQ(back.height(), 0x1235);
}

}  // namespace
