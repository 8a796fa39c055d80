/*
 * Draws an animated stereogram from a command line. OptionReader turns the arguments into
 * AnimateOptions, PrepareSource settles where the depth maps come from and how many there are, and
 * MakeAnimation runs the frames through the pool. MakeFrame draws one frame on a pool thread,
 * where it is also compressed; the calling thread alone gathers the frames in order, watches the
 * size and writes the result. The threads share the options, the plan and the source without a
 * lock, which holds because they only read them, except that each frame takes its own decoded
 * picture out of the source.
 */
#include "convert/animate_verb.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <random>
#include <thread>
#include <utility>

#include "animate/animation_writer.h"
#include "animate/depth_frames.h"
#include "animate/frame_pool.h"
#include "convert/command_line.h"
#include "convert/depth_verb.h"
#include "convert/file_io.h"
#include "convert/stereogram_stage.h"
#include "image/image_error.h"
#include "image/model_format.h"
#include "image/picture_format.h"
#include "image/picture_frames.h"
#include "image/png_io.h"
#include "pc/files.h"
#include "print/print_pictures.h"
#include "print/print_stage.h"
#include "text/text_depth.h"

namespace {

// Bounds --turn, --frames and the number of depth files, and is the cap given to PatternFileNames,
// whose one name more shows that there were too many.
constexpr uint32_t maxFrames = 1000;
// A run stays within about 256 MiB: the frames under way take at most half of it, and the file
// is held whole, and once more while it is put together and written.
constexpr uint64_t maxRunBytes = 256ull * 1024 * 1024;
// Compared with the bytes held after every frame added, so a run that grows too large stops on the
// way and not at its end.
constexpr uint64_t maxFileBytes = 96ull * 1024 * 1024;
constexpr uint32_t defaultFps = 10;
constexpr uint32_t defaultTextFrames = 32;
// The name a made depth map is given to the program under: '<' and '>' are in no DOS name, so no
// file of the user's can be taken for it.
constexpr const char* madeDepthName = "<FRAME>.PNG";

enum class TextMotion { None, Scroll, Rise };

// The optional members tell an option not given from one given its default value: KindOf refuses
// `--from 0` without a model, and a many-frame picture's own delays and plays give way only to
// options really given.
struct AnimateOptions {
  StereogramOptions stereogram;
  std::vector<std::string> sources;
  DepthSourceOptions made;  // the model's view, the words
  std::optional<uint32_t> turn;
  TurnAxis axis = TurnAxis::Y;
  std::optional<double> from;
  std::optional<double> to;
  TextMotion motion = TextMotion::None;
  std::optional<uint32_t> frames;
  std::optional<uint32_t> fps;
  std::optional<uint32_t> loops;
  bool pinned = false;
  bool help = false;
};

long WholeNumber(const std::string& name, const std::string& text, long low, long high) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x", an empty value and a number too large for a long are
  // all refused.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw VerbRefusal{"option '" + name + "' needs a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high) + ", not '" + text + "'"};
  }
  return value;
}

double Angle(const std::string& name, const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Written as a negated comparison so that "nan", which from_chars accepts, is refused too: it
  // compares false with everything.
  if (error != std::errc() || end != text.data() + text.size() || !(std::abs(value) <= 3600)) {
    throw VerbRefusal{"option '" + name + "' needs a number of degrees from -3600 to 3600, not '" +
                      text + "'"};
  }
  return value;
}

TurnAxis Axis(const std::string& text) {
  if (text == "x") return TurnAxis::X;
  if (text == "y") return TurnAxis::Y;
  if (text == "z") return TurnAxis::Z;
  throw VerbRefusal{"option '--axis' needs x, y or z, not '" + text + "'"};
}

// The depth verb's options of a made depth map that an animation takes: --size and --mode are
// the stereogram's here.
bool IsMadeDepthOption(const std::string& name) {
  return name != "--size" && name != "--mode" && DepthSourceOptionTakesValue(name);
}

// Reads the arguments from left to right. Read picks the next one, ReadOption splits and
// dispatches it, and Value may take one more; all of them move on through next_, while name_ and
// value_ describe the option being read.
class OptionReader {
 public:
  // Only a reference is kept, so the arguments must outlive the reader.
  explicit OptionReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  AnimateOptions Read() {
    bool optionsEnded = false;
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_++];
      // A lone "-" counts as a file name, and after "--" so does everything else, whatever it
      // begins with.
      if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
        options_.sources.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else {
        ReadOption(argument);
        // Returns before the check for an output file, so that --help works alone; options after
        // it are not read.
        if (options_.help) return options_;
      }
    }
    if (options_.sources.empty()) throw VerbRefusal{"missing output file"};
    // The last plain argument is the output: "a.png b.png out.gif" leaves a.png and b.png as the
    // sources.
    options_.stereogram.output = options_.sources.back();
    options_.sources.pop_back();
    return options_;
  }

 private:
  void ReadOption(const std::string& argument) {
    // Only the first '=' splits, so "--text=a=b" has the value "a=b". Without one, `equals` is
    // npos and the name is the whole argument.
    size_t equals = argument.find('=');
    name_ = argument.substr(0, equals);
    value_.reset();
    if (equals != std::string::npos) value_ = argument.substr(equals + 1);
    // Passed on as a function, since fetching a value may use up the next argument and must happen
    // only for an option that takes one.
    auto following = [this]() { return Value(); };
    if (name_ == "--help" || name_ == "-h") {
      options_.help = true;
    } else if (ReadStereogramOption(name_, value_, following, options_.stereogram)) {
    } else if (IsMadeDepthOption(name_)) {
      // The depth verb's reader reports by UsageError; it is turned into the refusal that the
      // other options here throw.
      try {
        ReadDepthSourceOption(name_, following, options_.made);
      } catch (const UsageError& error) {
        throw VerbRefusal{error.message};
      }
    } else if (name_ == "--turn") {
      options_.turn = static_cast<uint32_t>(WholeNumber(name_, Value(), 1, maxFrames));
    } else if (name_ == "--axis") {
      options_.axis = Axis(Value());
    } else if (name_ == "--from") {
      options_.from = Angle(name_, Value());
    } else if (name_ == "--to") {
      options_.to = Angle(name_, Value());
    } else if (name_ == "--frames") {
      options_.frames = static_cast<uint32_t>(WholeNumber(name_, Value(), 1, maxFrames));
    } else if (name_ == "--fps") {
      options_.fps = static_cast<uint32_t>(WholeNumber(name_, Value(), 1, 100));
    } else if (name_ == "--loop") {
      options_.loops = static_cast<uint32_t>(WholeNumber(name_, Value(), 0, 65535));
    } else {
      Flag();
    }
  }

  void Flag() {
    // Catches "--pinned=1": a value attached with '=' is still in value_, because nothing has
    // fetched it.
    if (value_) throw VerbRefusal{"option '" + name_ + "' takes no value"};
    if (name_ == "--pinned") {
      options_.pinned = true;
    } else if (name_ == "--scroll" || name_ == "--rise") {
      TextMotion motion = name_ == "--scroll" ? TextMotion::Scroll : TextMotion::Rise;
      // The same motion given twice is accepted; the two different ones are refused in either
      // order.
      if (options_.motion != TextMotion::None && options_.motion != motion) {
        throw VerbRefusal{"--scroll and --rise exclude each other"};
      }
      options_.motion = motion;
    } else {
      throw VerbRefusal{"unknown option '" + name_ + "' for animate"};
    }
  }

  std::string Value() {
    // An attached value comes first and is used up by the exchange. Otherwise the next argument is
    // taken even if it begins with '-', so that "--from -90" works.
    if (value_) return *std::exchange(value_, std::nullopt);
    if (next_ >= arguments_.size()) throw VerbRefusal{"option '" + name_ + "' needs a value"};
    return arguments_[next_++];
  }

  const std::vector<std::string>& arguments_;
  AnimateOptions options_;
  // The next argument to read; argument 0 is never looked at.
  size_t next_ = 1;
  std::string name_;
  std::optional<std::string> value_;
};

// Where the frames' depth maps come from.
enum class SourceKind { Files, Frames, Model, Text };

// Checks the options against each other and names the source. It never gives Frames: PrepareSource
// turns Files into that once it has seen the file. The later returns and PrepareSource rely on the
// refusals here, such as that a model has its --turn.
SourceKind KindOf(const AnimateOptions& options) {
  const bool text = !options.made.text.empty();
  // A model is recognised only as the sole source; with other files beside it, it is treated as
  // one more depth map.
  const bool model = options.sources.size() == 1 && IsModelName(options.sources[0]);
  if (text && !options.sources.empty()) {
    throw VerbRefusal{"--text makes the depth maps: no depth map files with it"};
  }
  if (!text && options.sources.empty()) throw VerbRefusal{"missing depth maps, model or --text"};
  if (!model && (options.turn || options.from || options.to || options.made.forModel)) {
    throw VerbRefusal{"--turn, --axis, --from, --to and the view's options are for a model"};
  }
  if (!text && (options.motion != TextMotion::None || options.made.forText)) {
    throw VerbRefusal{"--scroll, --rise, --font and --bevel are for --text"};
  }
  if (text && options.motion == TextMotion::None) {
    throw VerbRefusal{"--text moves with --scroll or --rise"};
  }
  if (options.frames && !text) throw VerbRefusal{"--frames is for --text; a model takes --turn"};
  if (model && !options.turn) throw VerbRefusal{"a model turns in --turn N frames"};
  if (text) return SourceKind::Text;
  return model ? SourceKind::Model : SourceKind::Files;
}

std::vector<std::string> DepthFileNames(const std::vector<std::string>& sources) {
  // A pattern counts only when it is the sole source. In a longer list each name is taken as it
  // stands, in the order given.
  if (sources.size() != 1 || !IsFramePattern(sources[0])) {
    if (sources.size() > maxFrames) {
      throw VerbRefusal{"more than the " + std::to_string(maxFrames) + " frames allowed"};
    }
    return sources;
  }
  HostFiles disk;
  std::vector<std::string> names = PatternFileNames(
      sources[0], maxFrames, [&disk](const std::string& name) { return disk.Exists(name); });
  if (names.empty()) {
    throw ImageError{"no file of the pattern '" + sources[0] + "' (numbered from 0 or 1)"};
  }
  if (names.size() > maxFrames) {
    throw VerbRefusal{"the pattern '" + sources[0] + "' has more than the " +
                      std::to_string(maxFrames) + " frames allowed"};
  }
  return names;
}

// What a frame's depth map is made of, the same for every frame of the run.
struct FrameSource {
  // Begins as KindOf's answer and may change from Files to Frames; it decides which of the members
  // below are filled.
  SourceKind kind = SourceKind::Files;
  std::vector<std::string> files;
  PictureSize firstSize;       // of the first file's depth map, which every file's takes
  // The pictures are emptied one by one as frames are made, but the delays and the number of plays
  // stay readable.
  PictureFrames frames;        // of a many-frame picture
  std::vector<uint8_t> model;  // the model file's bytes
  // One angle for each frame, added to the view given in the options.
  std::vector<double> angles;
  DecodedPicture text;       // the words' depth map, for --scroll
  std::vector<uint8_t> ink;  // the words' ink, for --rise
  PictureSize room;
  // The number of frames, which the pool, the scrolling, the rising and the progress line all work
  // from.
  size_t count = 0;
};

// Whether the file is of a format that may hold many frames.
bool HasFrames(const std::string& name) {
  // Tells only what the format can hold: a still PNG answers true as well and is then read through
  // ReadPictureFrames.
  std::vector<uint8_t> bytes = ReadInputFile(name);
  PictureFormat format = SniffPictureFormat(bytes.data(), bytes.size(), name);
  return format == PictureFormat::Gif || format == PictureFormat::Png ||
         format == PictureFormat::WebP || format == PictureFormat::Tiff;
}

FrameSource PrepareSource(const AnimateOptions& options, const StereogramPlan& plan) {
  FrameSource source;
  // Done first, so that options that do not fit together are refused before any depth map is read
  // here.
  source.kind = KindOf(options);
  if (source.kind == SourceKind::Files) {
    source.files = DepthFileNames(options.sources);
    source.count = source.files.size();
    // Only a file given alone is opened for its frames; several GIFs in a list give one depth map
    // each.
    if (source.count == 1 && HasFrames(source.files[0])) {
      source.kind = SourceKind::Frames;
      source.frames = ReadPictureFrames(ReadInputFile(source.files[0]), source.files[0]);
      source.count = source.frames.frames.size();
    } else {
      // Read for its size alone. The pixels are not kept, and FileDepth reads the file again when
      // its frame is drawn.
      source.firstSize = ReadStereogramDepth(ReadInputFile(source.files[0]), source.files[0]).size;
    }
    return source;
  }
  source.room = StereogramDepthRoom(options.stereogram, plan);
  if (source.kind == SourceKind::Model) {
    source.model = ReadInputFile(options.sources[0]);
    // `turn` is set here, since KindOf refuses a model without it.
    source.angles = TurnAngles(*options.turn, options.from, options.to);
    source.count = source.angles.size();
    return source;
  }
  TextDepth text = MakeTextDepth(
      {SplitTextLines(options.made.text), options.made.font, source.room, options.made.bevel});
  source.count = options.frames.value_or(defaultTextFrames);
  // The ink is drawn once for the run; each frame then raises the same ink to its own level.
  if (options.motion == TextMotion::Rise) source.ink = DrawInk(text.layout);
  source.text = std::move(text.picture);
  return source;
}

// The grey PNG of a depth map's levels.
std::vector<uint8_t> GreyPng(const IndexedPicture& depth) {
  DecodedPicture grey;
  grey.size = depth.size;
  grey.channels = 1;
  grey.samples = depth.pixels;
  return EncodeGreyPng(grey);
}

// A depth map file of the first file's size is drawn from the file, as the stereogram verb
// draws it; one of another size is first resized to the first's, so that every frame has the
// layout of the first.
std::optional<DepthFile> FileDepth(const FrameSource& source, size_t frame) {
  const std::string& name = source.files[frame];
  IndexedPicture depth = ReadStereogramDepth(ReadInputFile(name), name);
  // No value means that the file named in the options is drawn directly. If the first file is
  // 640x480, a second of 320x240 is resized to 640x480 and passed on as a made PNG.
  if (depth.size == source.firstSize) return std::nullopt;
  return DepthFile{madeDepthName, GreyPng(ResizeDepth(depth, source.firstSize))};
}

// The depth map of frame `frame` as the grey PNG the depth verb would write of it.
DepthFile MadeDepth(const AnimateOptions& options, FrameSource& source, size_t frame) {
  // The branches fill `grey` in different depths, but all leave through the same PNG encoder, so
  // the stage receives one kind of file. `source` is not const because a frame of a many-frame
  // picture is moved out of it; each frame may therefore be made only once.
  DecodedPicture grey;
  if (source.kind == SourceKind::Frames) {
    // Its luminance at 16 bits, which the stage imports to the levels the frame itself gives.
    // Each frame is taken by one thread alone, and let go once it is read: the decoded frames
    // held shrink as the animation is made.
    GreyPicture levels = LuminanceOf(std::exchange(source.frames.frames[frame].picture, {}));
    grey.size = levels.size;
    grey.channels = 1;
    grey.sixteenBit = true;
    // Two bytes for each level, copied in the machine's own byte order.
    grey.samples.resize(levels.levels.size() * 2);
    std::memcpy(grey.samples.data(), levels.levels.data(), grey.samples.size());
  } else if (source.kind == SourceKind::Model) {
    // The turn is added to the first view: a yaw of 30 with a frame angle of 90 about y gives 120.
    ModelView view = TurnedView(options.made.view, options.axis, source.angles[frame]);
    grey =
        ModelDepthPicture(source.model, options.sources[0], view, source.room, options.made.range);
  } else if (options.motion == TextMotion::Scroll) {
    grey = ScrolledFrame(source.text, frame, source.count);
  } else {
    // The first frame is already one step above the background, and the last stands at
    // defaultLetterLevel.
    grey = RaiseInk(source.ink, source.room, options.made.bevel,
                    RisenLevel(frame, source.count, defaultLetterLevel));
  }
  return {madeDepthName, EncodeGreyPng(grey)};
}

// Fresh noise: each frame the seed after the one before, from the seed given or one drawn for
// the run.
uint32_t FrameSeed(uint32_t seed, size_t frame, bool pinned) {
  // Seed 7 gives frame 3 the seed 10. The cast wraps past 32 bits, so 4294967295 is followed by 0.
  return pinned ? seed : static_cast<uint32_t>(seed + frame);
}

AnimationFrame MakeFrame(const AnimateOptions& options, const StereogramPlan& plan,
                         FrameSource& source, uint32_t seed, size_t frame) {
  // A copy for this frame, because other threads read the shared options while the seed and the
  // depth name are set here.
  StereogramOptions stereogram = options.stereogram;
  stereogram.seed = FrameSeed(seed, frame, options.pinned);
  std::optional<DepthFile> depth;
  if (source.kind == SourceKind::Files) {
    // The file is named in the options in any case; `depth` holds a value only when a resized map
    // is to be used in its place.
    stereogram.depth = source.files[frame];
    depth = FileDepth(source, frame);
  } else {
    depth = MadeDepth(options, source, frame);
  }
  DrawnStereogram drawn =
      DrawStereogram(stereogram, plan, depth ? &*depth : nullptr, std::function<void(double)>());
  AnimationFrame made;
  made.indexed = std::move(drawn.indexed);
  made.rgb = std::move(drawn.rgb);
  // 10 frames a second give 100 ms and 30 give 33 ms. The range allowed for --fps keeps this
  // between 10 and 1000 ms.
  made.delayMs = static_cast<uint32_t>(std::lround(1000.0 / options.fps.value_or(defaultFps)));
  // A many-frame picture keeps its own delays unless --fps is given. The delay is still there
  // although MadeDepth has let the frame's pixels go.
  if (source.kind == SourceKind::Frames && !options.fps) {
    made.delayMs = source.frames.frames[frame].delayMs;
  }
  return made;
}

// How the frames are written: one animation file, or a PNG file for each.
struct Output {
  std::optional<AnimationFormat> format;  // none: numbered PNG files
  std::string name;
};

Output OutputOf(const std::string& name) {
  // Tested before the endings, because "f%03d.png" also ends in .png and would be taken for one
  // APNG.
  if (IsFramePattern(name)) return {std::nullopt, name};
  if (EndsWithCaseless(name, ".gif")) return {AnimationFormat::Gif, name};
  if (EndsWithCaseless(name, ".webp")) return {AnimationFormat::Webp, name};
  if (EndsWithCaseless(name, ".png") || name == "-") return {AnimationFormat::Apng, name};
  throw VerbRefusal{"'" + name + "' is no .png, .gif, .webp or %03d pattern of PNG files"};
}

// The frames made at once: one a core, as many as half the memory allowed takes. A frame under
// way was measured at up to 16 bytes a column drawn (the display, its capture, the depth map,
// the lossless WebP encoder's own buffers).
size_t Threads(const StereogramPlan& plan) {
  // The 64-bit factor stands first so that the whole product is worked out in 64 bits.
  const uint64_t frameBytes = 16ull * plan.size.width * plan.subPixels * plan.size.height;
  // For 640x480 with one sub-pixel a frame counts 4,915,200 bytes, so 27 fit in 128 MiB. The outer
  // max still allows one thread when a single frame is over the half, and the inner one prevents a
  // division by zero.
  const uint64_t fitting =
      std::max<uint64_t>(1, maxRunBytes / 2 / std::max<uint64_t>(frameBytes, 1));
  // hardware_concurrency may return 0 when the number of cores is unknown, which is taken as 1.
  return static_cast<size_t>(
      std::min<uint64_t>(std::max(1u, std::thread::hardware_concurrency()), fitting));
}

// Numbered PNG files, held until every frame is made, so that a failure or an interruption on
// the way leaves none of them; then each written whole.
class NumberedFiles {
 public:
  explicit NumberedFiles(std::string pattern) : pattern_(std::move(pattern)) {}
  // A frame encoded as for an APNG: its PNG.
  void Add(AnimationFrame&& made) {
    // Only the compressed bytes are kept, and they are counted after the move, from where they now
    // lie.
    files_.push_back(std::move(made.encoded));
    held_ += files_.back().size();
  }
  uint64_t HeldBytes() const { return held_; }
  void Write() const {
    for (size_t i = 0; i < files_.size(); ++i) {
      // Frame 0 goes to number 1, so "f%03d.png" begins with f001.png.
      WriteOutputFile(FrameFileName(pattern_, static_cast<uint32_t>(i + 1)), files_[i]);
    }
  }

 private:
  std::string pattern_;
  std::vector<std::vector<uint8_t>> files_;
  uint64_t held_ = 0;
};

void MakeAnimation(const AnimateOptions& options, std::ostream& err) {
  StereogramPlan plan = MakeStereogramPlan(options.stereogram);
  Output output = OutputOf(options.stereogram.output);
  // Refused before the source is prepared, so that no depth map is read for a file that cannot be
  // written.
  if (output.format == AnimationFormat::Gif && plan.subPixels > 1) {
    throw VerbRefusal{"an oversampled picture has more than 256 colours: write it as PNG or WebP"};
  }
  FrameSource source = PrepareSource(options, plan);
  // Settled once, before the threads start: every frame derives its seed from this number and its
  // own, whichever thread draws it and when.
  const uint32_t seed = options.stereogram.seed.value_or(std::random_device()());
  std::unique_ptr<AnimationWriter> writer;
  if (output.format) writer = MakeAnimationWriter(*output.format);
  // Stays empty when there is a writer; just one of the two ever receives frames.
  NumberedFiles numbered(output.name);
  ProgressLine progress(err, "drawing frames");
  const size_t threads = Threads(plan);
  // With 8 threads at most 16 frames are begun ahead of the one wanted next. The first function
  // runs on the pool's threads and the second on this one, so the writer, the counts and the
  // progress line need no lock.
  MakeFramesInOrder(
      source.count, threads, 2 * threads,
      [&](size_t frame) {
        AnimationFrame made = MakeFrame(options, plan, source, seed, frame);
        // Compressed here, on the pool's thread, so that frames waiting for their turn hold little
        // memory. Numbered files are encoded as for an APNG, since that gives each frame's PNG.
        EncodeAnimationFrame(output.format.value_or(AnimationFormat::Apng), made);
        return made;
      },
      [&](size_t frame, AnimationFrame&& made) {
        if (writer) {
          writer->Add(made);
        } else {
          numbered.Add(std::move(made));
        }
        // Throwing here stops the pool: no further frame is begun, and the threads are joined
        // before the error goes on.
        if ((writer ? writer->HeldBytes() : numbered.HeldBytes()) > maxFileBytes) {
          throw ImageError{"the animation is larger than the 96 MiB allowed after " +
                           std::to_string(frame + 1) + " frames"};
        }
        progress.Show(double(frame + 1) / source.count, " (" + std::to_string(frame + 1) + " of " +
                                                            std::to_string(source.count) + ")");
      });
  // --loop comes first, then the plays of a many-frame picture; any other source plays for ever.
  const uint32_t loops =
      options.loops.value_or(source.kind == SourceKind::Frames ? source.frames.plays : 0);
  if (writer) {
    // The output is first touched here, after every frame is made, so a failure while drawing
    // leaves no file behind.
    WriteOutputFile(output.name, writer->Finish(loops));
  } else {
    numbered.Write();
  }
}

}  // namespace

std::string AnimateHelpText() {
  // The limits and defaults in this text are typed out, so 1000 frames, 96 MiB, 32 text frames and
  // 10 a second must be changed together with the constants above.
  return "Usage: kaldrix-pcx animate [OPTIONS] DEPTH... OUT\n"
         "       kaldrix-pcx animate [OPTIONS] --turn N [--axis x|y|z] MODEL OUT\n"
         "       kaldrix-pcx animate [OPTIONS] --text WORDS --scroll|--rise OUT\n"
         "Draws an animated stereogram: each frame is the stereogram 'kaldrix-pcx\n"
         "stereogram' draws of that frame's depth map with the same options.\n"
         "\n"
         "The frames' depth maps:\n"
         "  DEPTH...        depth map files (PCX or any picture), one a frame; one\n"
         "                  animated GIF, APNG or WebP or many-page TIFF; or one\n"
         "                  pattern with %d or %03d, numbered from 0 or 1 up to the\n"
         "                  first number missing (depth%03d.png)\n"
         "  --turn N        MODEL (.stl, .obj, .ply, .gltf, .glb) turned in N frames\n"
         "  --axis x|y|z    the axis it turns about, the view's (default y, upright)\n"
         "  --from A --to B the turn from A to B degrees, both shown (default: a full\n"
         "                  turn that loops without a halt)\n"
         "  --view SIDE, --yaw, --pitch, --roll, --perspective, --near, --far\n"
         "                  the model's first view, as 'kaldrix-pcx depth' takes them\n"
         "  --text WORDS    words, with --font and --bevel as 'kaldrix-pcx depth' takes\n"
         "  --scroll        the words move across, leaving left, coming in on the right\n"
         "  --rise          the words stand out further in every frame\n"
         "  --frames N      frames of words moving (default 32)\n"
         "The pattern:\n"
         "  --seed N        the noise's seed: frame k has seed N + k (default: one drawn)\n"
         "  --pinned        the same noise in every frame (a texture always is)\n"
         "  --texture, --period, --depth-range, --factor, --zero, --bw, --marks,\n"
         "  --invert, --no-border, --size, --print, --dpi, --oversample\n"
         "                  as 'kaldrix-pcx stereogram' takes them, for every frame\n"
         "The file:\n"
         "  OUT             .png an APNG, .gif a GIF (not oversampled), .webp a lossless\n"
         "                  animated WebP, or a pattern with %03d: a PNG file a frame,\n"
         "                  numbered from 1\n"
         "  --fps N         frames a second, 1 to 100 (default 10, or the delays of a\n"
         "                  many-frame picture); a GIF keeps hundredths of a second\n"
         "  --loop N        how many times it plays, written as each format counts\n"
         "                  (0: for ever; default 0, or a many-frame picture's own)\n"
         "\n"
         "Limits: at most 1000 frames and 96 MiB for the file made. The frames are\n"
         "drawn on every core at once and written in order; a line on the terminal\n"
         "tells the progress. The output is written under a temporary name and renamed\n"
         "when complete; numbered files are written once every frame is made.\n";
}

int RunAnimateVerb(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  return RunVerbTelling(err, "animate", "[OPTIONS] DEPTH... OUT.png|OUT.gif|OUT.webp", [&] {
    AnimateOptions options = OptionReader(arguments).Read();
    // Help goes to `out`, while progress goes to `err`, so the two never mix.
    if (options.help) {
      out << AnimateHelpText();
      return;
    }
    MakeAnimation(options, err);
  });
}
