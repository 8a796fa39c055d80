#include "run/settings.h"

#include <cstdint>
#include <string>
#include <vector>

#include "console/screens.h"
#include "context/run.h"
#include "pcx/pcx_format.h"

namespace {

// Shows one bad-option line, below the error header the first time.
class OptionErrors {
 public:
  explicit OptionErrors(Console& console) : console_(console) {}
  void Report(const std::string& line) {
    if (!shown_) ShowErrorHeader(console_);
    console_.WriteText(line);
    console_.EndLine();
    shown_ = true;
  }
  bool shown() const { return shown_; }

 private:
  Console& console_;
  bool shown_ = false;
};

// A line's 80th character would move the cursor on to the next row by itself, and the line's
// end would then leave that row empty.
constexpr size_t lineWidth = 79;

// The text in lines of at most `lineWidth` characters, broken at blanks where it can be, so
// that no word is cut where the console would wrap it.
std::vector<std::string> WordWrapped(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (text.size() - start > lineWidth) {
    size_t blank = text.rfind(' ', start + lineWidth);
    size_t end = blank != std::string::npos && blank > start ? blank : start + lineWidth;
    lines.push_back(text.substr(start, end - start));
    start = text[end] == ' ' ? end + 1 : end;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The lines below a refused drawing or texture that say why it was refused: one sentence, whose
// own closing stop and blanks (libraries' messages have them) give way to the program's.
std::vector<std::string> RefusalReason(Run& run, const std::string& name, uint16_t result,
                                       int openError) {
  std::string reason = result == PcxNot8Bit ? "It is a PCX file, but not one of 256 colours"
                                            : run.pc.files.WhyUnreadable(name, openError);
  reason.erase(reason.find_last_not_of(". ") + 1);
  return WordWrapped(reason + ".");
}

void ReadDrawing(Run& run) {
  RunSettings& settings = run.settings;
  int openError = 0;
  uint16_t result = ProbePcx(run, settings.drawingFile, settings.drawingWidth,
                             settings.drawingHeight, &openError);
  if (result != PcxOk) {
    ShowErrorHeader(run.console);
    run.console.WriteText("Unable to open drawing '" + settings.drawingFile + "'...");
    run.console.EndLine();
    for (const std::string& line : RefusalReason(run, settings.drawingFile, result, openError)) {
      run.console.WriteText(line);
      run.console.EndLine();
    }
    ExitWithError();
  }
}

void ReadTexture(Run& run, const std::string& name, OptionErrors& errors) {
  RunSettings& settings = run.settings;
  settings.textureFile = name;
  int openError = 0;
  uint16_t result = ProbePcx(run, settings.textureFile, settings.textureWidth,
                             settings.textureHeight, &openError);
  if (result != PcxOk) {
    errors.Report("Error opening texture '" + settings.textureFile + "', using noise...");
    for (const std::string& line : RefusalReason(run, settings.textureFile, result, openError)) {
      errors.Report(line);
    }
    settings.textureFile.clear();
  }
}

// What the words left to the files, in their order: each texture is probed as it is named.
void FinishOptions(Run& run, const std::vector<OptionNote>& notes, OptionErrors& errors) {
  for (const OptionNote& note : notes) {
    if (note.kind == OptionNote::Kind::Texture) {
      ReadTexture(run, note.text, errors);
    } else {
      errors.Report(note.text);
    }
  }
}

// A texture without pixels would make the tile grid divide by zero. Without a W option its width
// gives the pattern width, and a width of 0 is then refused with the layout; every other texture
// without pixels is dropped here like one that cannot be read.
void DropEmptyTexture(Run& run, OptionErrors& errors) {
  RunSettings& settings = run.settings;
  if (settings.textureFile.empty()) return;
  bool noRows = settings.textureHeight == 0;
  bool noColumns = settings.textureWidth == 0 && settings.borderWidth != 0;
  if (!noRows && !noColumns) return;
  errors.Report("Error opening texture '" + settings.textureFile + "', using noise...");
  errors.Report("It has no pixels.");
  settings.textureFile.clear();
  settings.textureWidth = 0;
  settings.textureHeight = 0;
}

void DeriveZeroOffset(RunSettings& settings) {
  if (settings.zeroColor < 256) {
    settings.zeroOffset = settings.zeroColor / settings.zFactor;
  } else {
    settings.zeroOffset = (256 / settings.zFactor) >> 1;
  }
}

}  // namespace

uint16_t ParseCommandLine(Run& run) {
  Options options = ReadOptions(run.pc.arguments);
  run.settings = options.settings;
  OptionErrors errors(run.console);
  if (options.request == 0) {
    ReadDrawing(run);
    FinishOptions(run, options.notes, errors);
    DropEmptyTexture(run, errors);
  }
  DeriveZeroOffset(run.settings);
  if (errors.shown() && !AskContinue(run.console)) EndRun(0);
  return options.request;
}
