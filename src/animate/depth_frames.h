#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/picture.h"
#include "model/model_depth.h"

// The depth maps of an animation's frames, made from the sources it is given: numbered files,
// a model turning, words moving.

// Whether `name` holds one number's place, "%d" or "%0Nd" (N from 1 to 9), and no other '%'.
bool IsFramePattern(const std::string& name);

// The pattern with its number's place filled with `number`.
std::string FrameFileName(const std::string& pattern, uint32_t number);

// The files of a pattern that `exists` finds: numbered from 0, or from 1 where there is no 0,
// up to the first number missing. Gives at most `cap` + 1 names, so that the caller can tell
// that there were more than it takes.
std::vector<std::string> PatternFileNames(const std::string& pattern, size_t cap,
                                          const std::function<bool(const std::string&)>& exists);

// The axis a model turns about, the view's: x across, y up, z towards the viewer.
enum class TurnAxis { X, Y, Z };

// The angles of `frames` frames: a full turn in even steps (the last a step short of where the
// first stands, so that the animation loops without a halt) when neither end is given; from
// `from` to `to`, both shown, otherwise (an end not given is 0).
std::vector<double> TurnAngles(uint32_t frames, std::optional<double> from,
                               std::optional<double> to);

// The view turned `degrees` further about the axis.
ModelView TurnedView(ModelView view, TurnAxis axis, double degrees);

// Frame `frame` of `frames` of words moving across: the text's depth map shifted left by its
// share of the width, the columns leaving on the left coming in on the right, so that the last
// frame leads back into the first.
DecodedPicture ScrolledFrame(const DecodedPicture& text, size_t frame, size_t frames);

// The letters' level at frame `frame` of `frames` of words standing out: up from the
// background's in even steps, the last frame at `letterLevel`.
uint8_t RisenLevel(size_t frame, size_t frames, uint8_t letterLevel);
