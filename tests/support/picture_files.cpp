/*
 * Helps picture tests exchange known samples with other programs and check a decoder's result.
 * Samples are written as PAM or raw bytes, a shell command can turn them into the format under
 * test, and CompareSamples brings both sides to 16-bit colour and alpha before comparing.
 */
#include "support/picture_files.h"

#include <cstdlib>

std::vector<uint8_t> Text(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool HasProgram(const std::string& program) {
  return RunCommand("command -v " + program);
}

std::string PilPython() {
  // Debian's python3-pil is installed for the system's Python, which need not be the first one.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    // A missing interpreter and one without PIL both end with a nonzero status, so either way the
    // next candidate is tried.
    if (RunCommand(std::string(python) + " -c 'import PIL.Image'")) return python;
  }
  return "";
}

bool RunCommand(const std::string& command) {
  // The parentheses make the redirection cover the whole command, even one joined with && or a
  // pipe.
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

std::vector<uint8_t> PamOf(const Samples& samples) {
  static const char* const tupleTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
  std::string header = "P7\nWIDTH " + std::to_string(samples.size.width) + "\nHEIGHT " +
                       std::to_string(samples.size.height) + "\nDEPTH " +
                       std::to_string(samples.channels) + "\nMAXVAL " +
                       std::to_string(samples.maxValue) + "\nTUPLTYPE " +
                       tupleTypes[samples.channels - 1] + "\nENDHDR\n";
  std::vector<uint8_t> file = Text(header);
  for (uint32_t value : samples.values) {
    // PAM puts the high byte first, while RawOf puts the low byte first.
    if (samples.maxValue > 255) file.push_back(static_cast<uint8_t>(value >> 8));
    file.push_back(static_cast<uint8_t>(value));
  }
  return file;
}

std::vector<uint8_t> RawOf(const Samples& samples) {
  std::vector<uint8_t> raw;
  for (uint32_t value : samples.values) {
    raw.push_back(static_cast<uint8_t>(value));
    if (samples.maxValue > 255) raw.push_back(static_cast<uint8_t>(value >> 8));
  }
  return raw;
}

namespace {

// Sample `channel` (0 to 2 the colours, 3 alpha) of a pixel at 16 bits.
uint32_t ColourOf(const DecodedPicture& picture, size_t pixel, uint32_t channel) {
  // Only layouts with an even channel count, 2 and 4, have alpha, and it comes last.
  bool alpha = picture.channels % 2 == 0;
  if (channel == 3) return alpha ? picture.Sample(pixel, picture.channels - 1) : 65535;
  return picture.Sample(pixel, picture.channels >= 3 ? channel : 0);
}

uint32_t ColourOf(const Samples& samples, size_t pixel, uint32_t channel) {
  bool alpha = samples.channels % 2 == 0;
  uint32_t value = 0;
  if (channel == 3) {
    value = alpha ? samples.At(pixel, samples.channels - 1) : samples.maxValue;
  } else {
    value = samples.At(pixel, samples.channels >= 3 ? channel : 0);
  }
  // Scales to 0..65535, rounding to nearest: 128 of 255 gives (128 * 65535 + 127) / 255 = 32896.
  return static_cast<uint32_t>((uint64_t{value} * 65535 + samples.maxValue / 2) / samples.maxValue);
}

}  // namespace

std::string CompareSamples(const DecodedPicture& got, const Samples& want, uint32_t tolerance) {
  // Equal sizes are settled first, because the loop uses one pixel index for both pictures.
  if (got.size != want.size) {
    return "size " + std::to_string(got.size.width) + "x" + std::to_string(got.size.height);
  }
  for (size_t i = 0; i < want.Pixels(); ++i) {
    for (uint32_t c = 0; c < 4; ++c) {
      uint32_t a = ColourOf(got, i, c);
      uint32_t b = ColourOf(want, i, c);
      // The smaller value is subtracted from the larger, as an unsigned difference would wrap.
      if ((a > b ? a - b : b - a) > tolerance) {
        return "pixel " + std::to_string(i) + " channel " + std::to_string(c) + ": " +
               std::to_string(a) + " instead of " + std::to_string(b);
      }
    }
  }
  return "";
}
