#include "convert/pgm_reader.h"

#include <cctype>

#include "convert/convert_error.h"

namespace {

constexpr uint32_t maxPgmValue = 65535;

class PgmParser {
 public:
  PgmParser(const std::vector<uint8_t>& bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  // A decimal number of the header (`field` names it), after blanks and comments from "#" to the
  // line's end; or, with `field` null, a sample of a plain file, after blanks.
  uint32_t Number(const char* field) {
    SkipBlanks(field != nullptr);
    auto what = [field] { return field ? std::string("its ") + field : std::string("a pixel"); };
    if (position_ >= bytes_.size()) {
      Fail(field ? "ends before " + what() : "ends before its last pixel");
    }
    if (!std::isdigit(bytes_[position_])) Fail("has no number for " + what());
    uint32_t value = 0;
    while (position_ < bytes_.size() && std::isdigit(bytes_[position_])) {
      value = value * 10 + (bytes_[position_++] - '0');
      if (value > maxPgmValue) Fail("has too large a number for " + what());
    }
    return value;
  }

  // The single blank that ends a raw file's header.
  void EndOfHeader() {
    if (position_ >= bytes_.size() || !std::isspace(bytes_[position_])) {
      Fail("has no blank after its header");
    }
    ++position_;
  }

  uint32_t RawSample(bool twoBytes) {
    size_t size = twoBytes ? 2 : 1;
    if (bytes_.size() - position_ < size) Fail("ends before its last pixel");
    uint32_t value = bytes_[position_];
    if (twoBytes) value = (value << 8) | bytes_[position_ + 1];
    position_ += size;
    return value;
  }

  // Refuses a header that promises more pixels than the bytes left could hold, before the
  // picture's memory is taken: each sample is at least `bytesEach` bytes.
  void CheckRoom(size_t samples, size_t bytesEach) const {
    if ((bytes_.size() - position_) / bytesEach < samples) Fail("ends before its last pixel");
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ConvertError{"'" + name_ + "' " + what};
  }

 private:
  void SkipBlanks(bool commentsAllowed) {
    while (position_ < bytes_.size()) {
      if (std::isspace(bytes_[position_])) {
        ++position_;
      } else if (commentsAllowed && bytes_[position_] == '#') {
        while (position_ < bytes_.size() && bytes_[position_] != '\n' &&
               bytes_[position_] != '\r') {
          ++position_;
        }
      } else {
        return;
      }
    }
  }

  const std::vector<uint8_t>& bytes_;
  const std::string& name_;
  size_t position_ = 2;  // after the magic number
};

}  // namespace

bool LooksLikePgm(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '2' || bytes[1] == '5');
}

GreyPicture DecodePgm(const std::vector<uint8_t>& bytes, const std::string& name) {
  PgmParser parser(bytes, name);
  if (!LooksLikePgm(bytes)) parser.Fail("is not a PGM file");
  bool raw = bytes[1] == '5';
  GreyPicture grey;
  grey.size.width = parser.Number("width");
  grey.size.height = parser.Number("height");
  uint32_t maxValue = parser.Number("maxval");
  if (maxValue == 0 || maxValue > maxPgmValue) parser.Fail("has a maxval outside 1 to 65535");
  size_t samples = PictureBytes(name, grey.size, 1);
  if (raw) parser.EndOfHeader();
  // A raw sample is one or two bytes; a plain one at least a blank and a digit.
  parser.CheckRoom(samples, raw && maxValue <= 255 ? 1 : 2);
  grey.levels.resize(samples);
  for (uint16_t& level : grey.levels) {
    uint32_t sample = raw ? parser.RawSample(maxValue > 255) : parser.Number(nullptr);
    if (sample > maxValue) parser.Fail("has a pixel above its maxval");
    level = static_cast<uint16_t>((sample * maxPgmValue + maxValue / 2) / maxValue);
  }
  return grey;
}
