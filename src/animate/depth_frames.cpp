/*
 * Turns one source into the names, angles, pictures and levels of a run of frames. FindPlace is
 * the one parser of name patterns, and the pattern test, the naming and the listing of files all
 * rest on it. Nothing is kept between calls, so frames can be worked out in any order.
 */
#include "animate/depth_frames.h"

#include <cmath>

#include "text/text_depth.h"

namespace {

// Where the number's place starts and how long it is; npos when the name holds none.
struct Place {
  size_t at = std::string::npos;
  size_t length = 0;
  int width = 0;
};

Place FindPlace(const std::string& name) {
  Place place;
  for (size_t at = name.find('%'); at != std::string::npos; at = name.find('%', at + 1)) {
    // A second place makes the name no pattern at all, not a pattern with two numbers.
    if (place.at != std::string::npos) return {};
    size_t end = at + 1;
    int width = 0;
    // "%03d" gives width 3; "%3d" and "%0d" fail the test for 'd' below.
    if (end + 1 < name.size() && name[end] == '0' && name[end + 1] >= '1' && name[end + 1] <= '9') {
      width = name[end + 1] - '0';
      end += 2;
    }
    if (end >= name.size() || name[end] != 'd') return {};
    place = {at, end + 1 - at, width};
  }
  return place;
}

}  // namespace

bool IsFramePattern(const std::string& name) {
  return FindPlace(name).at != std::string::npos;
}

std::string FrameFileName(const std::string& pattern, uint32_t number) {
  Place place = FindPlace(pattern);
  std::string digits = std::to_string(number);
  // With width 3, 7 becomes "007" and 1234 stays whole; width 0 adds nothing.
  if (digits.size() < size_t(place.width)) digits.insert(0, place.width - digits.size(), '0');
  // The pattern must hold a place: without one `at` is npos and the second substr throws
  // std::out_of_range.
  return pattern.substr(0, place.at) + digits + pattern.substr(place.at + place.length);
}

std::vector<std::string> PatternFileNames(const std::string& pattern, size_t cap,
                                          const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> names;
  uint32_t number = exists(FrameFileName(pattern, 0)) ? 0 : 1;
  for (; names.size() <= cap; ++number) {
    std::string name = FrameFileName(pattern, number);
    if (!exists(name)) break;
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<double> TurnAngles(uint32_t frames, std::optional<double> from,
                               std::optional<double> to) {
  std::vector<double> angles;
  const bool fullTurn = !from && !to;
  const double start = from.value_or(0);
  const double end = fullTurn ? 360 : to.value_or(0);
  // Four frames of a full turn stand at 0, 90, 180 and 270; from 0 to 90 they stand at 0, 30, 60
  // and 90. Taking at least 2 keeps the divisor above 0, so a single frame shows `start`.
  const double steps = fullTurn ? frames : std::max<uint32_t>(frames, 2) - 1;
  for (uint32_t i = 0; i < frames; ++i) angles.push_back(start + (end - start) * i / steps);
  return angles;
}

ModelView TurnedView(ModelView view, TurnAxis axis, double degrees) {
  double& angle = axis == TurnAxis::X ? view.pitch : axis == TurnAxis::Y ? view.yaw : view.roll;
  angle += degrees;
  return view;
}

DecodedPicture ScrolledFrame(const DecodedPicture& text, size_t frame, size_t frames) {
  DecodedPicture shifted = text;
  const size_t width = text.size.width;
  const size_t pixel = size_t{text.channels} * (text.sixteenBit ? 2 : 1);
  // Whole columns first, then bytes, so that no pixel is split: width 100, frame 8 of 32 shifts 25
  // columns.
  const size_t shift = width * frame / frames % width * pixel;
  const size_t row = width * pixel;
  for (size_t y = 0; y < text.size.height; ++y) {
    const uint8_t* from = text.samples.data() + y * row;
    uint8_t* to = shifted.samples.data() + y * row;
    std::copy(from + shift, from + row, to);
    std::copy(from, from + shift, to + row - shift);
  }
  return shifted;
}

uint8_t RisenLevel(size_t frame, size_t frames, uint8_t letterLevel) {
  // Frame 0 is already one step up: of 4 frames it stands a quarter of the way.
  double share = double(frame + 1) / double(frames);
  return static_cast<uint8_t>(
      std::lround(backgroundLevel + (letterLevel - backgroundLevel) * share));
}
