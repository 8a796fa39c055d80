/*
 * Turns the 128-byte PCX header into fields and back, and reads PCX files through the run's file
 * layer. Open must come first, since the reads use the file it leaves in file_; ReadHeader then
 * fills header_, which gives the picture's size, steers the decoding and words the short-file
 * warning. Errors from size, seek, read and close go to FailFile.
 */
#include "pcx/pcx_format.h"

#include <algorithm>

namespace {

// Low byte first: 0x40 0x01 gives 0x0140, which is 320. The bytes at offset and offset + 1 must
// both exist.
uint16_t Word(const uint8_t* bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void PutWord(uint8_t* bytes, size_t offset, uint16_t value) {
  bytes[offset] = value & 0xFF;
  bytes[offset + 1] = value >> 8;
}

}  // namespace

PcxHeader PcxHeader::FromBytes(const uint8_t* bytes, size_t count) {
  std::array<uint8_t, pcxHeaderSize> full{};
  // An empty file leaves the fields at 0, which Test turns down as PcxNotPcx; a count above 128 is
  // cut to 128.
  std::copy_n(bytes, std::min(count, full.size()), full.begin());
  PcxHeader header;
  header.manufacturer = full[0];
  header.version = full[1];
  header.encoding = full[2];
  header.bitsPerPixel = full[3];
  header.xmin = Word(full.data(), 4);
  header.ymin = Word(full.data(), 6);
  header.xmax = Word(full.data(), 8);
  header.ymax = Word(full.data(), 10);
  header.hDpi = Word(full.data(), 12);
  header.vDpi = Word(full.data(), 14);
  header.nPlanes = full[65];
  header.bytesPerLine = Word(full.data(), 66);
  header.paletteInfo = Word(full.data(), 68);
  header.hScreenSize = Word(full.data(), 70);
  header.vScreenSize = Word(full.data(), 72);
  return header;
}

std::array<uint8_t, pcxHeaderSize> PcxHeader::ToBytes() const {
  std::array<uint8_t, pcxHeaderSize> bytes{};
  bytes[0] = manufacturer;
  bytes[1] = version;
  bytes[2] = encoding;
  bytes[3] = bitsPerPixel;
  PutWord(bytes.data(), 4, xmin);
  PutWord(bytes.data(), 6, ymin);
  PutWord(bytes.data(), 8, xmax);
  PutWord(bytes.data(), 10, ymax);
  PutWord(bytes.data(), 12, hDpi);
  PutWord(bytes.data(), 14, vDpi);
  bytes[65] = nPlanes;
  PutWord(bytes.data(), 66, bytesPerLine);
  PutWord(bytes.data(), 68, paletteInfo);
  PutWord(bytes.data(), 70, hScreenSize);
  PutWord(bytes.data(), 72, vScreenSize);
  return bytes;
}

PcxResult PcxHeader::Test() const {
  if (manufacturer != pcxManufacturer) return PcxNotPcx;
  // Several planes (24-bit colour, 16-colour planar) are no picture of 256 colour indices.
  if (bitsPerPixel != 8 || nPlanes != 1) return PcxNot8Bit;
  return PcxOk;
}

// With width 5, BytesPerLine 5 gives 5 and 6 gives 6, while 4 falls back to 6. The 32-bit result
// lets width 65535 become 65536 rather than 0.
uint32_t PcxHeader::rowLength() const {
  return bytesPerLine >= width() ? bytesPerLine : evenWidth(width());
}

uint16_t ProbePcx(Run& run, const std::string& name, uint16_t& width, uint16_t& height,
                  int* openError) {
  width = 0;
  height = 0;
  PcxReader reader(run, name);
  if (!reader.Open()) {
    if (openError != nullptr) *openError = reader.openError();
    return PcxCannotOpen;
  }
  // The result is dropped because Test, asked below, also tells which refusal applies.
  reader.ReadHeader();
  PcxResult result = reader.header().Test();
  if (result == PcxOk) {
    width = reader.header().width();
    height = reader.header().height();
  }
  reader.Close();
  return result;
}

bool PcxReader::Open() {
  openError_ = 0;
  file_ = run_.pc.files.OpenRead(name_, openError_);
  if (file_ == nullptr) return false;
  if (std::string remark = run_.pc.files.Remark(name_); !remark.empty()) {
    Warn("Warning: " + remark + ".");
  }
  return true;
}

uint64_t PcxReader::Size() {
  int64_t size = file_->Size();
  // A negative size is an error code with its sign turned: -5 reaches FailFile as 5.
  if (size < 0) FailFile(run_, name_, static_cast<int>(-size));
  return static_cast<uint64_t>(size);
}

size_t PcxReader::ReadAt(uint64_t position, uint8_t* buffer, size_t size) {
  if (int error = file_->Seek(position); error != 0) FailFile(run_, name_, error);
  size_t total = 0;
  // One read may give fewer bytes than asked, so reading goes on until the buffer is full or a
  // read gives 0.
  while (total < size) {
    size_t count = ReadBlock(buffer + total, size - total);
    if (count == 0) break;
    total += count;
  }
  return total;
}

bool PcxReader::ReadHeader() {
  std::array<uint8_t, pcxHeaderSize> bytes{};
  size_t count = ReadAt(0, bytes.data(), bytes.size());
  header_ = PcxHeader::FromBytes(bytes.data(), count);
  return header_.Test() == PcxOk;
}

void PcxReader::Close() {
  int error = file_->Close();
  // Released before the error is reported, because FailFile ends the run.
  file_.reset();
  if (error != 0) FailFile(run_, name_, error);
}

void PcxReader::WarnShort(uint32_t rowsHeld) {
  Warn("Warning: '" + name_ + "' holds only " + std::to_string(rowsHeld) + " of its " +
       std::to_string(header_.height()) + " rows.");
}

void PcxReader::Warn(const std::string& warning) {
  std::vector<std::string>& warnings = run_.warnings;
  if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) {
    warnings.push_back(warning);
  }
}

size_t PcxReader::ReadBlock(uint8_t* buffer, size_t size) {
  long count = file_->Read(buffer, size);
  // Tested before the cast, which would turn a negative count into a huge size.
  if (count < 0) FailFile(run_, name_, static_cast<int>(-count));
  return static_cast<size_t>(count);
}
