#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/picture.h"

// The stereogram of a depth map at any size, as `kaldrix-pcx stereogram` draws it: its options,
// what they come to in pixels, and the drawing, shared by every verb that draws stereograms.

enum class Unit { Pixels, Inches, Centimetres };

// A length as given: a number and its unit.
struct Length {
  double value = 0;
  Unit unit = Unit::Pixels;
};

struct StereogramOptions {
  std::string depth;
  std::string output;
  std::string texture;
  std::optional<Length> period;
  std::optional<Length> depthRange;
  std::optional<int> zero;
  std::optional<int> factor;
  bool blackWhite = false;
  bool marks = false;
  bool invert = false;
  bool noBorder = false;
  std::optional<uint32_t> seed;
  std::optional<PictureSize> size;
  std::optional<Length> printWidth;
  std::optional<Length> printHeight;
  std::optional<uint32_t> dpi;
  std::optional<uint32_t> oversample;
};

// A command line or request that cannot be carried out: its one line.
struct VerbRefusal {
  std::string message;
};

// Reads the stereogram's option `name` into `options`: `attached` is the value written after an
// '=' in the same argument, `next` takes the following argument as the value. False when `name` is
// no option of the stereogram's. Throws VerbRefusal for a bad or missing value.
bool ReadStereogramOption(const std::string& name, const std::optional<std::string>& attached,
                          const std::function<std::string()>& next, StereogramOptions& options);

// What the options come to in pixels of the picture made.
struct StereogramPlan {
  PictureSize size;                // of the display, in pixels of the picture
  uint32_t subPixels = 1;          // columns drawn a pixel
  bool print = false;              // the depth map enlarged where it is smaller
  std::optional<uint32_t> period;  // pixels; none: the program's default
  uint32_t factor = 16;            // the program's F on the picture drawn
};

// Throws VerbRefusal for options that exclude each other or a picture beyond the limits.
StereogramPlan MakeStereogramPlan(const StereogramOptions& options);

// A depth map file, PCX or any picture the import reads, as its pixels: a PCX's colour indices,
// a picture's grey levels, at its own size. Throws ImageError.
IndexedPicture ReadStereogramDepth(const std::vector<uint8_t>& bytes, const std::string& name);

// A depth map file held in memory, drawn in place of the file options.depth names.
struct DepthFile {
  std::string name;  // as the program is given it: a name no file on the disk can take
  std::vector<uint8_t> bytes;
};

// The stereogram as the verb writes it: the program's capture (pixels and palette), or, drawn
// several columns a pixel, those columns averaged into 8-bit RGB (then `indexed` is empty).
struct DrawnStereogram {
  IndexedPicture indexed;
  DecodedPicture rgb;
};

// Draws the stereogram of `depth` (or, when null, of the file options.depth) with the options of
// `plan`, telling `progress` the share done now and then. Throws VerbRefusal, StageEnded and
// ImageError.
DrawnStereogram DrawStereogram(const StereogramOptions& options, const StereogramPlan& plan,
                               const DepthFile* depth, const std::function<void(double)>& progress);

// The largest depth map the picture takes as it is, without shrinking it: the room beside the
// border (or the strip alone) that the layout leaves. Throws VerbRefusal and ImageError.
PictureSize StereogramDepthRoom(const StereogramOptions& options, const StereogramPlan& plan);

// Where the program draws the file options.depth straight from the disk and saves its capture in
// options.output itself, as it would on a screen of that size: true when it did, false when the
// plan needs the picture prepared (then nothing is drawn).
bool DrawStereogramAsProgram(const StereogramOptions& options, const StereogramPlan& plan,
                             const std::function<void(double)>& progress);

// A line on a terminal that says how far the work is, once it has taken a second, then that the
// output is being written; wiped at the end. A thread of its own keeps the time, since the steps
// that take longest (a big print's writing among them) tell nothing while they work.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, std::string what);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // `done` from 0 to 1; `detail` said after the percentage.
  void Show(double done, const std::string& detail = {});
  void Writing();

 private:
  void Watch();

  std::ostream& err_;
  std::string what_;
  std::mutex lock_;
  std::condition_variable wake_;
  int percent_ = 0;
  std::string detail_;
  bool writing_ = false;
  bool ended_ = false;
  std::thread watcher_;
};

// Writes "kaldrix-pcx: " and the text made printable, one line for each of its lines.
void WriteVerbMessage(std::ostream& stream, std::string_view text);

// Runs a verb's `work` and gives its exit status, telling on `err` what ended it: 2 and the
// verb's usage (`synopsis` after its name) for words it refused, 1 for a drawing, a file or
// memory that failed it, 0 when it went through.
int RunVerbTelling(std::ostream& err, std::string_view verb, std::string_view synopsis,
                   const std::function<void()>& work);

// Whether `name` ends in `suffix`, in any case.
bool EndsWithCaseless(const std::string& name, std::string_view suffix);
