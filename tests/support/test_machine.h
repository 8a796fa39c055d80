#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pc/files.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "run/program.h"

// A host for in-process runs: keys come from a script, and everything the PC asks of the world
// is recorded.
class ScriptedFrontend final : public Frontend {
 public:
  // Keys handed out at key waits, one per wait; when they run out a wait gets Esc and
  // `ranDry` is set, so a test never hangs.
  std::deque<uint8_t> keys;
  // Keys that arrive at a given poll (counted from 1), as if pressed while drawing.
  std::map<int, std::vector<uint8_t>> keysAtPoll;

  int polls = 0;
  int waits = 0;
  bool ranDry = false;
  bool breakIgnored = false;
  bool ended = false;
  std::vector<uint16_t> modes;       // the adapter's mode after each change
  std::vector<std::string> speaker;  // "on 500", "off", "pause 20"

  void PollKeys(Keyboard& keyboard, const Video& video) override;
  void WaitKeys(Keyboard& keyboard, const Video& video) override;
  void IgnoreBreak() override { breakIgnored = true; }
  void ModeChanged(const Video& video) override;
  void ToneOn(uint16_t hz) override { speaker.push_back("on " + std::to_string(hz)); }
  void ToneOff() override { speaker.push_back("off"); }
  void Pause(uint16_t ms) override { speaker.push_back("pause " + std::to_string(ms)); }
  void RunEnded(const Video&) override { ended = true; }
};

// A whole PC with a run on it, for in-process tests.
struct TestMachine {
  explicit TestMachine(std::vector<std::string> arguments = {}, bool vesaPresent = true,
                       FileServices* fileServices = nullptr);

  HostFiles hostFiles;
  ScriptedFrontend frontend;
  Pc pc;
  Run run;

  // Runs the program and gives its exit code.
  int RunToEnd() { return RunProgram(run); }
  // The characters of a text row (1-based), trailing blanks removed.
  std::string Row(int row) const;
  // The attribute of a cell (1-based).
  uint8_t Attribute(int column, int row) const;
};

// A temporary directory that is the current directory for the life of the object.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes a file into the directory.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> Read(const std::string& name) const;
  // The names in the directory, so a test can tell that nothing was left behind.
  std::set<std::string> Entries() const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};
