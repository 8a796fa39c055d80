/*
 * Runs the program in-process with scripted keys in place of a typist, and reads the text screen
 * back for checking. Polls and waits draw on separate scripts, and each call is counted. Files can
 * go in a temporary directory that is made current, so relative names land there.
 */
#include "support/test_machine.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

void ScriptedFrontend::PollKeys(Keyboard& keyboard, const Video&) {
  ++polls;
  auto arrived = keysAtPoll.find(polls);
  if (arrived == keysAtPoll.end()) return;
  for (uint8_t key : arrived->second) keyboard.Push(key);
}

void ScriptedFrontend::WaitKeys(Keyboard& keyboard, const Video&) {
  ++waits;
  if (keys.empty()) {
    ranDry = true;
    keyboard.Push(Keyboard::escape);
    return;
  }
  keyboard.Push(keys.front());
  keys.pop_front();
}

void ScriptedFrontend::ModeChanged(const Video& video) {
  modes.push_back(video.mode());
}

// pc is built from hostFiles and frontend, and run from pc, so these members must stay declared in
// that order.
TestMachine::TestMachine(std::vector<std::string> arguments, bool vesaPresent,
                         FileServices* fileServices)
    : pc(fileServices ? *fileServices : hostFiles, frontend, std::move(arguments), vesaPresent),
      run(pc) {}

std::string TestMachine::Row(int row) const {
  std::string text;
  for (int column = 1; column <= TextScreen::columns; ++column) {
    text += static_cast<char>(pc.video.text.At(column, row).character);
  }
  // In a blank row the search gives npos, and adding one wraps to 0, leaving an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

uint8_t TestMachine::Attribute(int column, int row) const {
  return pc.video.text.At(column, row).attribute;
}

ScopedTempDir::ScopedTempDir() {
  previous_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "kaldrix-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test that took away the owner's write permission would otherwise keep the entries from being
  // removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScopedTempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ScopedTempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> ScopedTempDir::Entries() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}
