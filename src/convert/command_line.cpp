/*
 * Turns the arguments after the program's name into a ConvertRequest, and writes the usage and
 * help texts. ParseConvertArguments deals with a leading help or version option, finds the verb in
 * verbEntries, and hands the remaining arguments to an ArgumentReader, which fills the same
 * request. Files are only gathered while options are read; they are counted and stored afterwards,
 * because the right number depends on the verb and on --text. A bad command line leaves by a
 * thrown UsageError, so a request that is returned has passed the checks made here, unless help or
 * version cut the reading short. The same table supplies verb names for error messages and
 * synopses for UsageText, while HelpText is separate prose that must be kept in step by hand.
 */
#include "convert/command_line.h"

#include <charconv>
#include <optional>

#include "image/picture.h"

namespace {

// One row ties the word typed on the command line to its enumerator and its usage lines. The views
// point at string literals, so they stay valid for the whole run.
struct VerbEntry {
  std::string_view name;
  Verb verb;
  // UsageText puts "usage: kaldrix-pcx " before this and a newline after it. The text therefore
  // starts at the verb and has no final newline, but a second form or a continued line inside it
  // must bring its own indentation and program name.
  std::string_view synopsis;
};

// The order here is the order in which UsageText lists the verbs. A verb without a row is refused
// as unknown. The verbs are also spelled out in the two error messages of ParseConvertArguments
// and in HelpText, so a new row needs those changed too.
constexpr VerbEntry verbEntries[] = {
    {"depth", Verb::Depth,
     "depth [--invert] [--width N | --fit MODE] IN OUT.pcx\n"
     "       kaldrix-pcx depth [--view SIDE] [--yaw|--pitch|--roll DEG] [--perspective FOV]\n"
     "                   [--near Z] [--far Z] [--mode MODE | --size WxH] [--invert]\n"
     "                   MODEL OUT.png|OUT.pcx\n"
     "       kaldrix-pcx depth --text WORDS [--font NAME|FILE] [--bevel N]\n"
     "                   [--mode MODE | --size WxH] [--invert] OUT.png|OUT.pcx"},
    {"texture", Verb::Texture, "texture [--dither] [--colors N] IN OUT.pcx"},
    {"png", Verb::Png, "png IN.pcx OUT.png"},
    {"reveal", Verb::Reveal,
     "reveal [--period W] [--range N] [--symmetric | --left-linked]\n"
     "                   [--invert] [--factor F [--zero D]] [--separations]\n"
     "                   [--force] [--json] [VIEWS] STEREOGRAM OUT.png"},
    {"view", Verb::View,
     "view [--invert] [--anaglyph OUT.png] [--wiggle OUT.gif] [--sbs OUT.png]\n"
     "                   [--shaded OUT.png] DEPTH"},
};

// Accepts text only if all of it is one decimal number. A leading minus is read, but a leading
// plus or space is not, and the locale plays no part. Empty text and numbers too large for long
// come back as an error code, hence as nullopt.
std::optional<long> WholeNumber(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops without an error at the first character that is not a digit, so "12x" yields 12
  // with end at the x. Comparing end with the end of the text is what refuses it.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Walks the arguments once with a cursor that ReadAll and Value share, writing into the caller's
// request. It keeps references to both constructor arguments, so they must outlive it.
class ArgumentReader {
 public:
  ArgumentReader(const std::vector<std::string>& arguments, ConvertRequest& request)
      : arguments_(arguments), request_(request) {}

  // Options and files may come in any mixture. Checks that involve more than one option or the
  // files wait until the loop is done, so the result does not depend on the order in which they
  // were typed.
  void ReadAll() {
    bool optionsEnded = false;
    std::vector<std::string> files;
    // Index 0 is the verb. The loop header has no increment because the body advances the cursor,
    // and Value advances it once more when an option takes the following argument.
    for (next_ = 1; next_ < arguments_.size();) {
      const std::string& argument = arguments_[next_++];
      // A lone dash is a file, standard input or output by the help text, and not an option. An
      // empty argument does not start with a dash either, so it too counts as a file.
      if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
        files.push_back(argument);
      } else if (argument == "--") {
        // The marker itself is dropped and everything after it is a file, so "depth -- -a.png
        // b.pcx" can name a file that begins with a dash. A second "--" would be taken as a file
        // name.
        optionsEnded = true;
      } else {
        ReadOption(argument);
        // Help and version end the reading at once: later arguments are not looked at, and missing
        // files are no error. The request may then have no input or output. An error in an earlier
        // argument has already been thrown by this point.
        if (request_.help || request_.version) return;
      }
    }
    // Words take the place of the input.
    if (request_.verb == Verb::Depth && !request_.depthSource.text.empty()) {
      // Fail does not return, so files[0] below exists. The input is left unset on this path,
      // since the words replace it.
      if (files.size() != 1)
        Fail(files.empty()
                 ? "missing output file"
                 : "--text takes one output file, not " + std::to_string(files.size()) + " files");
      request_.output = files[0];
      CheckDepthOptions(request_);
      return;
    }
    // Handled before the general count, which demands two files, because this verb takes just one.
    if (request_.verb == Verb::View) {
      ReadViewFiles(files);
      return;
    }
    // From here on exactly two files are needed, input first. Either Fail leaves the function, so
    // both indexes used below are valid.
    if (files.size() < 2) {
      Fail(files.empty() ? "missing input and output files" : "missing output file");
    }
    if (files.size() > 2) {
      Fail("one input and one output file, not " + std::to_string(files.size()) + " files");
    }
    // Zero and null mean that the option was not given. That works because --width accepts nothing
    // below 1 and an unknown --fit mode is refused when it is read.
    if (request_.width != 0 && request_.fit != nullptr) {
      Fail("--width and --fit exclude each other");
    }
    request_.input = files[0];
    request_.output = files[1];
    // These checks come last, when the request holds both files and all the options.
    if (request_.verb == Verb::Depth) CheckDepthOptions(request_);
    if (request_.verb == Verb::Reveal) CheckOutputFiles(request_);
  }

  // Ends the reading by throwing, with the verb attached to the message. Callers rely on noreturn:
  // they index files or dereference an optional directly after a failed test has called it,
  // without an else.
  [[noreturn]] void Fail(const std::string& message) const {
    throw UsageError{message, request_.verb};
  }

 private:
  // The depth map is the view verb's one file; the views are its outputs.
  void ReadViewFiles(const std::vector<std::string>& files) {
    if (files.size() != 1) {
      Fail(files.empty() ? "missing depth map"
                         : "view takes one depth map, not " + std::to_string(files.size()) +
                               " files; name the pictures with their options");
    }
    // The pictures to write come from options here and not from the file list, so a depth map
    // alone gives the verb nothing to produce.
    if (!AnyView(request_.views)) {
      Fail("no picture asked for: --anaglyph, --wiggle, --sbs or --shaded");
    }
    request_.input = files[0];
    CheckOutputFiles(request_);
  }

  // Splits off a value joined with "=", then tries the branches in order, each guarded by the
  // verbs that know the option. For depth, ReadDepthSourceOption gets a callback and not a value,
  // so the next argument is consumed only if it asks for one; when it returns true the option is
  // dealt with, which is why that branch is empty. An option given twice simply assigns again, so
  // "--width 100 --width 200" leaves 200.
  void ReadOption(const std::string& argument) {
    std::string name = argument;
    std::optional<std::string> value;
    // Only the first "=" splits, so "--sbs=a=b.png" names the file a=b.png. "--width=" gives a
    // value that is present but empty, which differs from no value: the next argument is then not
    // consumed. Options with a single dash are never split.
    if (size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Used only to refuse a joined value on a plain switch, as in "--invert=1". A new option with
    // a value must be listed here as well as in its own branch, or "--name=value" would be refused
    // while "--name value" worked. The verb is mostly ignored at this point; an option that
    // belongs to another verb is caught by the branches below.
    bool takesValue = name == "--width" || name == "--fit" || name == "--colors" ||
                      name == "--period" || name == "--range" || name == "--factor" ||
                      name == "--zero" || IsViewOption(name) ||
                      (request_.verb == Verb::Depth && DepthSourceOptionTakesValue(name));
    if (value && !takesValue) Fail("option '" + name + "' takes no value");
    Verb verb = request_.verb;
    if (name == "--help" || name == "-h") {
      request_.help = true;
    } else if (name == "--version") {
      request_.version = true;
    } else if ((verb == Verb::Depth || verb == Verb::Reveal || verb == Verb::View) &&
               name == "--invert") {
      request_.invert = true;
    } else if (verb == Verb::Depth && name == "--width") {
      // The range starts at 1 so that 0 stays free to mean that no width was given, which ReadAll
      // relies on.
      request_.width = static_cast<uint32_t>(Number(name, value, 1, maxPictureSide));
    } else if (verb == Verb::Depth && name == "--fit") {
      std::string mode = Value(name, value);
      request_.fit = FindDisplayMode(mode);
      // A null pointer left in the request would look to ReadAll as if --fit had not been given,
      // so an unknown mode has to stop here.
      if (request_.fit == nullptr) {
        Fail("unknown mode '" + mode + "' for --fit; the modes are " + DisplayModeNames());
      }
    } else if (verb == Verb::Depth &&
               ReadDepthSourceOption(
                   name, [&] { return Value(name, value); }, request_.depthSource)) {
    } else if (verb == Verb::Texture && name == "--dither") {
      request_.dither = true;
    } else if (verb == Verb::Texture && name == "--colors") {
      request_.colours = static_cast<int>(Number(name, value, 2, 256));
    } else if ((verb == Verb::Reveal || verb == Verb::View) && IsViewOption(name)) {
      std::string file = Value(name, value);
      // An empty name can come from "--sbs=" or from an empty next argument; Value passes both
      // through as values.
      if (file.empty()) Fail("option '" + name + "' needs a file name");
      SetViewOutput(name, file, request_.views);
    } else if (verb == Verb::Reveal) {
      // Reached only after the options that reveal shares with other verbs, so --invert and the
      // picture options never arrive there. The method refuses unknown options itself.
      ReadRevealOption(name, value, argument);
    } else {
      // Quotes the argument as typed, with any "=value" part, and not just the name that was split
      // off.
      Fail("unknown option '" + argument + "' for " + std::string(VerbName(verb)));
    }
  }

  // Takes the options that only reveal knows. The argument serves for the error message alone;
  // name and value are what is read from it.
  void ReadRevealOption(const std::string& name, const std::optional<std::string>& value,
                        const std::string& argument) {
    if (name == "--period") {
      request_.period = static_cast<int>(Number(name, value, 1, maxPictureSide));
    } else if (name == "--range") {
      request_.range = static_cast<int>(Number(name, value, 1, maxPictureSide));
    } else if (name == "--symmetric") {
      request_.symmetric = true;
    } else if (name == "--left-linked") {
      request_.leftLinked = true;
    } else if (name == "--factor") {
      // Starts at 1 because the factor is a divisor in the formula the help text gives, grey =
      // (level + D / F) x F.
      request_.factor = static_cast<int>(Number(name, value, 1, 255));
    } else if (name == "--zero") {
      // Unlike the factor this is a grey level, so 0 is a proper value.
      request_.zero = static_cast<int>(Number(name, value, 0, 255));
    } else if (name == "--separations") {
      request_.separations = true;
    } else if (name == "--force") {
      request_.force = true;
    } else if (name == "--json") {
      request_.json = true;
    } else {
      Fail("unknown option '" + argument + "' for reveal");
    }
  }

  // Gives the joined value if there is one, even an empty one, and otherwise consumes the next
  // argument, so that ReadAll does not see it again as an option or a file. Call it once per
  // option: without a joined value, each further call would swallow another argument.
  std::string Value(const std::string& name, const std::optional<std::string>& value) {
    if (value) return *value;
    if (next_ >= arguments_.size()) Fail("option '" + name + "' needs a value");
    // The argument is taken whatever it looks like, which lets a lone dash or a negative number be
    // a value. In "--width --invert" the value is thus "--invert", which Number then refuses.
    return arguments_[next_++];
  }

  // Both bounds are allowed values. Callers narrow the result to a smaller type and count on this
  // range check to keep it within bounds. For example "--colors 300" parses as 300, exceeds 256,
  // and fails with "needs a whole number from 2 to 256, not '300'".
  long Number(const std::string& name, const std::optional<std::string>& value, long low,
              long high) {
    std::string text = Value(name, value);
    std::optional<long> number = WholeNumber(text);
    // The test for no number must come first, since the two comparisons read the optional.
    if (!number || *number < low || *number > high) {
      Fail("option '" + name + "' needs a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + text + "'");
    }
    return *number;
  }

  // Looks the verb up in the table for error messages. The empty result is for a verb without a
  // row; a reader made by ParseConvertArguments always has a verb that came from the table.
  static std::string_view VerbName(Verb verb) {
    for (const VerbEntry& entry : verbEntries) {
      if (entry.verb == verb) return entry.name;
    }
    return "";
  }

  const std::vector<std::string>& arguments_;
  ConvertRequest& request_;
  // Index of the next argument not yet consumed, moved on by both ReadAll and Value.
  size_t next_ = 1;
};

}  // namespace

// Expects the verb at index 0, without the program's name. Either returns the request or throws
// UsageError; the two errors thrown directly here carry no verb, as none has been recognised yet.
ConvertRequest ParseConvertArguments(const std::vector<std::string>& arguments) {
  ConvertRequest request;
  if (arguments.empty()) throw UsageError{"missing verb: depth, texture, png, reveal or view"};
  const std::string& first = arguments[0];
  // Help asked for before any verb leaves request.verb as it was, whereas "depth --help" sets both
  // the verb and the help flag. Whatever follows is not examined.
  if (first == "--help" || first == "-h") {
    request.help = true;
    return request;
  }
  if (first == "--version") {
    request.version = true;
    return request;
  }
  for (const VerbEntry& entry : verbEntries) {
    // The match is exact: case counts and abbreviations are not accepted. The names in the table
    // differ, so at most one row assigns and the loop needs no early exit.
    if (first == entry.name) request.verb = entry.verb;
  }
  // Relies on a fresh ConvertRequest starting with Verb::None, which then means that no row
  // matched.
  if (request.verb == Verb::None) {
    throw UsageError{"unknown verb '" + first +
                     "'; the verbs are depth, texture, png, reveal and view"};
  }
  // The reader writes through its reference into the local request, so the filled request is what
  // gets returned.
  ArgumentReader reader(arguments, request);
  reader.ReadAll();
  return request;
}

std::string UsageText(Verb verb) {
  std::string text;
  for (const VerbEntry& entry : verbEntries) {
    if (verb == Verb::None || verb == entry.verb) {
      text += "usage: kaldrix-pcx ";
      text += entry.synopsis;
      text += "\n";
    }
  }
  return text + "Try 'kaldrix-pcx --help' for more information.\n";
}

// All fixed text except the list of modes, which is fetched from DisplayModeNames and so follows
// the modes that exist. The limits and defaults quoted in it are plain words, not taken from the
// constants that the parser checks against, so a change to a range, an option or a synopsis has to
// be repeated here.
std::string HelpText() {
  // The sizes quoted for --fit follow from its formula: 640 - 3 x 100 = 340 and 480 - 2 x 100 =
  // 280, and with the 50-pixel border of 320x200, 320 - 3 x 50 = 170 and 200 - 2 x 50 = 100. The
  // literals are joined into one before the first plus sign, so line breaks and indentation must
  // be written inside them.
  return "Usage: kaldrix-pcx depth [--invert] [--width N | --fit MODE] IN OUT.pcx\n"
         "       kaldrix-pcx depth [--view SIDE] [--yaw|--pitch|--roll DEG]\n"
         "                   [--perspective FOV] [--near Z] [--far Z]\n"
         "                   [--mode MODE | --size WxH] [--invert] MODEL OUT.png|OUT.pcx\n"
         "       kaldrix-pcx depth --text WORDS [--font NAME|FILE] [--bevel N]\n"
         "                   [--mode MODE | --size WxH] [--invert] OUT.png|OUT.pcx\n"
         "       kaldrix-pcx texture [--dither] [--colors N] IN OUT.pcx\n"
         "       kaldrix-pcx png IN.pcx OUT.png\n"
         "       kaldrix-pcx reveal [--period W] [--range N] [--symmetric | --left-linked]\n"
         "                   [--invert] [--factor F [--zero D]] [--separations]\n"
         "                   [--force] [--json] [VIEWS] STEREOGRAM OUT.png\n"
         "       kaldrix-pcx view [--invert] VIEWS DEPTH\n"
         "       kaldrix-pcx stereogram [OPTIONS] DEPTH OUT.png\n"
         "       kaldrix-pcx animate [OPTIONS] DEPTH...|MODEL|--text WORDS OUT\n"
         "Converts pictures to and from the 256-colour PCX files of kaldrix, and\n"
         "reveals the depth that a stereogram hides.\n"
         "\n"
         "IN, for depth and texture, is a picture in PNG (any colour type, 1 to 16\n"
         "bits, palette, alpha, interlaced), JPEG (baseline, progressive, grey,\n"
         "CMYK), WebP, TIFF, BMP, netpbm (PGM, PPM, PNM, PAM, PBM; maxval up to\n"
         "65535), GIF (its first frame) or TGA (named .tga), of at most 4096x4096\n"
         "pixels and 64 MiB.\n"
         "\n"
         "depth    IN becomes a depth map: each pixel's colour index is its grey level\n"
         "         0 to 255, and the palette is the grey ramp. Colour counts as its\n"
         "         Rec. 601 luminance, 0.299 R + 0.587 G + 0.114 B; alpha is\n"
         "         composited on black; 16-bit levels are rounded to 8 bits.\n"
         "         In kaldrix a larger index is nearer: white comes forward, and grey\n"
         "         128 lies in the border's plane.\n"
         "  --invert      index 255 - grey: black comes forward\n"
         "  --width N     shrink to N pixels wide, keeping the aspect ratio\n"
         "  --fit MODE    shrink to the largest size that MODE shows with kaldrix's\n"
         "                default border: 3 x 100 + width <= mode width and\n"
         "                2 x 100 + height <= mode height (340x280 for 640x480).\n"
         "                320x200 has no room for a 100-pixel border, and its pixels\n"
         "                are twice as large, so there the border kept free is 50\n"
         "                pixels, the width kaldrix then narrows its border to: at\n"
         "                most 170x100. MODE is one of:\n"
         "                " +
         DisplayModeNames() +
         "\n"
         "         A picture is never enlarged; shrinking averages the area each new\n"
         "         pixel covers.\n"
         "\n"
         "depth    MODEL, a 3-D model in STL (ASCII or binary), OBJ, PLY, OFF,\n"
         "         glTF or GLB, 3DS, COLLADA (.dae) or FBX, told by its extension,\n"
         "         becomes the depth of its surface seen from one side: nearest\n"
         "         brightest, the background 0 and farthest. The model is centred and\n"
         "         fitted to the picture, whose size is the largest drawing of the mode.\n"
         "         OUT.png is an 8-bit grey PNG, any other name the PCX kaldrix reads.\n"
         "  --view SIDE   front (default: the viewer on +z looking towards -z, y up),\n"
         "                back, left, right, top or bottom\n"
         "  --yaw DEG, --pitch DEG, --roll DEG\n"
         "                then turn the model about the view's y, x and z axes\n"
         "  --perspective FOV  a perspective view of FOV degrees from top to bottom\n"
         "                (default: orthographic)\n"
         "         The nearest point seen is grey 255, the farthest 80 (five of\n"
         "         kaldrix's depth steps at its default F:16 before the background).\n"
         "  --near Z      the depth that is grey 255 instead, and\n"
         "  --far Z       the depth that is grey 80, as shares of the model's half\n"
         "                depth in front of its centre: 1 its front, -1 its back;\n"
         "                nearer and farther points are held at 255 and 80\n"
         "  --mode MODE   the largest drawing of MODE, as --fit (default 640x480)\n"
         "  --size WxH    a picture of W x H pixels instead\n"
         "  --invert      index 255 - grey, as for a picture\n"
         "\n"
         "depth    --text WORDS: the words become the depth map, shaped with HarfBuzz\n"
         "         and drawn with FreeType (every script the font covers), the letters\n"
         "         grey 255 before a background of 0, centred; all lines at one size,\n"
         "         and a line too wide made smaller, never cut. The font and the sizes\n"
         "         are said on standard output.\n"
         "  --text WORDS  the words, UTF-8; \\n starts a new line (\\\\ is a\n"
         "                backslash), and so does each further --text\n"
         "  --font F      a font file, or a fontconfig name such as \"DejaVu Serif:bold\"\n"
         "                (default sans-serif:bold: DejaVu Sans Bold)\n"
         "  --bevel N     the letters' edges slope to the background over N pixels,\n"
         "                0 to 100 (default 6)\n"
         "  --mode, --size, --invert  as for a model\n"
         "\n"
         "texture  IN becomes a texture of at most 256 colours (libimagequant) with\n"
         "         its own palette; alpha is composited on black.\n"
         "  --colors N    at most N colours, 2 to 256 (default 256)\n"
         "  --dither      Floyd-Steinberg dithering (default: none)\n"
         "\n"
         "png      IN, a PCX of 256 colours in one plane (a capture, a texture, a depth\n"
         "         map), becomes an 8-bit palette PNG with the file's palette; a PCX\n"
         "         without a palette gets the grey ramp, with a warning.\n"
         "\n"
         "reveal   STEREOGRAM, a kaldrix capture (PCX or PNG) or any stereogram in a\n"
         "         format read above, random dots or a pattern, also JPEG-compressed,\n"
         "         becomes its depth: a grey and alpha PNG, nearer brighter. Every\n"
         "         pixel repeats one a separation to its left; the separation of each\n"
         "         is found by matching its 7x7 neighbourhood, checked across rows.\n"
         "         Pixels without a clear match (the pattern strip, hidden surfaces,\n"
         "         flat patches) have alpha 0 and the depth of their neighbours.\n"
         "         The period W, the separation of the border plane, is the width of\n"
         "         the pattern strip at the left, or else the separation the rows\n"
         "         repeat at most (or its half or third, where they explain the\n"
         "         picture as well). The depth level of a pixel is W - separation.\n"
         "         One line on standard error says the period, the separations tried,\n"
         "         the share of the pixels matched, the confidence (the share of those\n"
         "         with room for a match to their left) and the linking.\n"
         "         A picture that no period explains (a depth map, a photograph, noise,\n"
         "         a flat colour), or of whose pixels fewer than a quarter match\n"
         "         clearly, is refused.\n"
         "  --period W    the period, as kaldrix's option W, at most 32767 (default:\n"
         "                found, of 8 to 2048 pixels, in the first 4096 columns)\n"
         "  --range N     separations W-N to W+N are tried, N at most 128 (default\n"
         "                W/4, at least 16 and at most 128, widened to the separations\n"
         "                that sampled rows match within (W-1)/3 of W)\n"
         "  --symmetric   the generator linked each pair of pixels about the point\n"
         "                midway between them: the depth is placed there\n"
         "  --left-linked the depth of each pair belongs to its left pixel, as in a\n"
         "                picture drawn from its right side\n"
         "  --invert      drawn with kaldrix's option I: a longer separation is nearer\n"
         "  --factor F    grey = (level + D / F) x F, the depth map that kaldrix with\n"
         "                F:F and D:D draws the same picture from (default: the levels\n"
         "                found are stretched from 0, farthest, to 255, nearest)\n"
         "  --zero D      with --factor, the grey of the border plane (default 128)\n"
         "  --separations each pixel's separation in pixels, as 16-bit grey and alpha\n"
         "  --force       read a picture that no period explains, or too few of whose\n"
         "                pixels match clearly, rather than refuse it\n"
         "  --json        the same report as one JSON object on standard output (on\n"
         "                standard error, after the line, when OUT.png is -)\n"
         "  VIEWS         pictures of the depth found for a viewer who cannot\n"
         "                free-view it, as for view below\n"
         "\n"
         "view     DEPTH, a depth map (a PCX of kaldrix or any picture read above,\n"
         "         nearer brighter), becomes pictures that show its shape without\n"
         "         free-viewing. Its levels are stretched: the farthest found lies\n"
         "         behind the screen and the nearest in front, a thirtieth of the\n"
         "         width apart between the eyes (at least 4 and at most 40 pixels).\n"
         "         VIEWS are one or more of:\n"
         "  --anaglyph OUT.png  red-cyan, the red filter on the left eye: the left\n"
         "                eye's view of the shaded depth in red, the right eye's in\n"
         "                green and blue\n"
         "  --wiggle OUT.gif    a looping GIF of views rocking from eye to eye\n"
         "  --sbs OUT.png       side by side for cross-eyed viewing: the RIGHT eye's\n"
         "                view on the left, the left eye's on the right\n"
         "  --shaded OUT.png    the depth as a relief lit from the upper left\n"
         "  --invert      255 - grey: black comes forward\n"
         "\n"
         "Each PCX is written as kaldrix writes its captures (version 5, run-length\n"
         "coded, palette at the end). An output is written under a temporary name and\n"
         "renamed only when complete: after a failure nothing is left behind.\n"
         "A file named - is standard input or output (written as it comes).\n"
         "kaldrix itself reads the same pictures as depth maps and textures, and\n"
         "saves its capture as PNG when the name given with P: ends in .png.\n"
         "stereogram  DEPTH drawn as kaldrix draws it, at any size or as a print in\n"
         "         inches or centimetres, oversampled where asked: see\n"
         "         'kaldrix-pcx stereogram --help'.\n"
         "animate  an animated stereogram (APNG, GIF, WebP or PNG files) of numbered\n"
         "         depth maps, a model turning or words moving: see\n"
         "         'kaldrix-pcx animate --help'.\n"
         "\n"
         "Exit status: 0 done, 1 failed, 2 bad command line.\n";
}
