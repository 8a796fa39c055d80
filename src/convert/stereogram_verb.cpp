/*
 * Turns the words of a command line into a stereogram file. The arguments are read in full into
 * StereogramOptions before a plan in pixels is made from them, so a malformed line is refused
 * before anything is drawn. The picture then takes one of two paths: drawn and saved in a single
 * step by DrawStereogramAsProgram, or drawn in memory, encoded by the output's name and the plan,
 * and written out. Refusals are thrown from any depth and become an exit status in RunVerbTelling.
 */
#include "convert/stereogram_verb.h"

#include <ostream>

#include "convert/file_io.h"
#include "convert/stereogram_stage.h"
#include "image/pcx_writer.h"
#include "image/png_io.h"

namespace {

// When `help` is set, reading stopped early: `options` may be half filled and its file names are
// empty, so `help` has to be looked at first.
struct VerbLine {
  StereogramOptions options;
  bool help = false;
};

// Starts at index 1 because the verb itself is argument 0. Options and file names may be mixed in
// any order; only the order of the two files counts.
VerbLine ReadVerbLine(const std::vector<std::string>& arguments) {
  VerbLine line;
  std::vector<std::string> files;
  bool optionsEnded = false;
  size_t next = 1;
  while (next < arguments.size()) {
    const std::string& argument = arguments[next++];
    // A lone "-" is a file name here, and after "--" so is everything else, even a word such as
    // "--size".
    if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
      files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Only the first '=' splits: "--size=800x600" gives "--size" and "800x600". Without one,
    // `equals` is npos and substr takes the whole argument; "--size=" gives an empty value, which
    // differs from none.
    size_t equals = argument.find('=');
    std::string name = argument.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = argument.substr(equals + 1);
    // Returns before the file count is checked, so help needs no files; a bad option earlier on
    // the line is still refused first.
    if (name == "--help" || name == "-h") {
      line.help = true;
      return line;
    }
    // Advances the loop's own `next`, so the value is not read again as a file or option. It takes
    // the word as it stands, even one beginning with '-'.
    auto following = [&]() {
      if (next >= arguments.size()) throw VerbRefusal{"option '" + name + "' needs a value"};
      return arguments[next++];
    };
    if (!ReadStereogramOption(name, value, following, line.options)) {
      throw VerbRefusal{"unknown option '" + name + "' for stereogram"};
    }
  }
  if (files.size() != 2) {
    throw VerbRefusal{files.size() < 2 ? "missing depth map or output file"
                                       : "one depth map and one output file, not " +
                                             std::to_string(files.size()) + " files"};
  }
  line.options.depth = files[0];
  line.options.output = files[1];
  return line;
}

std::vector<uint8_t> Encode(const DrawnStereogram& drawn, const StereogramPlan& plan,
                            const std::string& output) {
  if (plan.subPixels > 1) return EncodeRgbPng(drawn.rgb);
  if (EndsWithCaseless(output, ".pcx")) return EncodeCapturePcx(drawn.indexed, plan.size);
  return EncodePalettePng(drawn.indexed);
}

void MakeStereogram(const StereogramOptions& options, std::ostream& err) {
  StereogramPlan plan = MakeStereogramPlan(options);
  // Checked before drawing, as Encode would otherwise put PNG bytes under a .pcx name.
  if (plan.subPixels > 1 && EndsWithCaseless(options.output, ".pcx")) {
    throw VerbRefusal{"an oversampled picture has more than 256 colours: write it as PNG"};
  }
  // Destroyed on leaving the function, by a throw too, so its line is ended before the error is
  // reported.
  ProgressLine progress(err, "drawing");
  auto show = [&progress](double done) { progress.Show(done); };
  // True means the output is already saved; false means nothing was drawn, so the work below
  // starts afresh. An output of "-" skips this path.
  if (options.output != "-" && DrawStereogramAsProgram(options, plan, show)) return;
  DrawnStereogram drawn = DrawStereogram(options, plan, nullptr, show);
  // Comes before the encoding as well, which runs as an argument of the call below.
  progress.Writing();
  WriteOutputFile(options.output, Encode(drawn, plan, options.output));
}

}  // namespace

std::string StereogramHelpText() {
  return "Usage: kaldrix-pcx stereogram [OPTIONS] DEPTH OUT.png|OUT.pcx\n"
         "Draws the stereogram of DEPTH (a depth map PCX or any picture the depth verb\n"
         "reads) as kaldrix draws it, at any size, and writes the 3-D image as kaldrix\n"
         "saves its capture.\n"
         "\n"
         "The picture:\n"
         "  --size WxH      a screen of W x H pixels (default 640x480); the depth map is\n"
         "                  fitted beside the border as kaldrix fits it, never enlarged\n"
         "  --print WxH     a print of W x H inches or centimetres (8x10in, 20x25cm) at\n"
         "                  --dpi; the depth map is enlarged smoothly where smaller\n"
         "  --dpi N         dots per inch of a print, and of lengths in in or cm (300)\n"
         "  --oversample N  draw N columns a pixel, 1 to 16 (4 for --print, else 1): one\n"
         "                  depth level moves the picture by 1/N pixel; each N columns\n"
         "                  are averaged into one pixel of a 24-bit PNG\n"
         "The program's options (a length is px, in or cm: 120, 1.25in, 3cm):\n"
         "  --texture FILE  the pattern (W), a PCX or any picture (default: noise)\n"
         "  --period L      the pattern's width, the separation of the border plane\n"
         "                  (kaldrix's W; default the texture's width or 100 pixels,\n"
         "                  1.25in for a print)\n"
         "  --depth-range L the separations the 256 greys span (a fifth of the period\n"
         "                  for a print; 256 / F pixels otherwise)\n"
         "  --factor F      kaldrix's F, 1 to 255: 256 / F depth levels (default 16)\n"
         "  --zero D        kaldrix's D, 0 to 255: the grey in the border's plane\n"
         "  --bw            black-and-white noise (B)\n"
         "  --marks         the two reference marks above the image (R)\n"
         "  --invert        a larger grey is farther (I)\n"
         "  --no-border     the pattern strip only (N)\n"
         "  --seed N        the noise's seed, for the same picture every time\n"
         "\n"
         "Limits: at most 16384 pixels a side, at most 65535 columns drawn (width x N)\n"
         "and 512 MiB of display memory (width x N x height bytes). The run takes the\n"
         "display memory, as much again for the image taken from it, and the picture\n"
         "written: measured on 15 cores, A4 at 300 dpi (3508x2480) at N = 4 with a\n"
         "texture about 95 MiB and 0.3 s; 16384x16384 at N = 1 about 0.6 GiB and 3 s.\n"
         "A line on the terminal tells the progress of a run that takes over a second.\n"
         "The output is written under a temporary name and renamed when complete.\n";
}

int RunStereogramVerb(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err) {
  return RunVerbTelling(err, "stereogram", "[OPTIONS] DEPTH OUT.png", [&] {
    VerbLine line = ReadVerbLine(arguments);
    // Help goes to `out` rather than `err`, and returning normally counts as success.
    if (line.help) {
      out << StereogramHelpText();
      return;
    }
    MakeStereogram(line.options, err);
  });
}
