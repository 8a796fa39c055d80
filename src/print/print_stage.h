#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/picture.h"
#include "pc/files.h"

// The mode number the adapter is built with for a stage of any size: a VBE number no board of
// the program's modes uses.
inline constexpr uint16_t printVideoMode = 0x1FF;

// The pictures a stage reads, made beforehand, by name; nothing can be created.
class PreparedFiles final : public FileServices {
 public:
  void Add(const std::string& name, std::vector<uint8_t> bytes);
  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override;
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override;
  bool Exists(const std::string& name) override;

 private:
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;
};

// What the stereogram stage is asked to draw.
struct StageRequest {
  // The program's command line: the drawing first, then its options (T:, W:, D:, F:, B, R, I, N,
  // --seed N); no M:, no P:.
  std::vector<std::string> arguments;
  PictureSize screen;  // the mode's size in columns and rows
  // Columns drawn for each pixel of the picture made: with more than one, the border's top and
  // bottom bands are as many times fewer rows than its width in columns, so that they come out
  // as wide as tall, and the layout is the stage's own (the drawing is sized to fit).
  uint32_t subPixels = 1;
  // The side of each reference mark in pixels of the picture made (its columns `subPixels` times
  // as many); 0: the program's 5 x 5.
  uint32_t markSize = 0;
  // Where set, the stage saves its capture there as the program saves it (through the file
  // services, which may make it a PNG).
  std::string outputFile;
  // Told now and then while drawing: a share of the work done, 0 to 1.
  std::function<void(double done)> progress;
};

// The run ended before its stereogram was drawn: what its text screen said, in lines.
struct StageEnded {
  std::string message;
};

// The program's stereogram stage, as it runs in the program (options read, drawing and texture
// probed, the layout, the pattern strip, border, drawing and marks), on an emulated adapter built
// with a mode of the request's size and the display memory it needs, reading its files through
// `files`. Gives the 3-D image as the program's capture holds it, with the palette the display
// had at the end as the capture holds it too (the DAC's 6 bits moved to the top of 8). Throws
// StageEnded.
IndexedPicture DrawStage(FileServices& files, const StageRequest& request);
