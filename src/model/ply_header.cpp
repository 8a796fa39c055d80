/*
 * Checks a PLY file's header alone, without looking at the body's values. The text up to the first
 * "end_header" is tested for printable characters, then its first line must be "ply" and each
 * later line goes through one grammar check. Two flags carry what earlier lines declared from call
 * to call: whether an element has begun and whether a format line was met. The first breach ends
 * the check and is returned as a phrase.
 */
#include "model/ply_header.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

// The longest header read: a real one is a few hundred bytes, with comments a few thousand.
constexpr size_t maxHeaderBytes = 65536;

bool IsScalarType(std::string_view type) {
  constexpr std::array<std::string_view, 16> types = {
      "char", "uchar", "short", "ushort", "int",   "uint",   "float",   "double",
      "int8", "uint8", "int16", "uint16", "int32", "uint32", "float32", "float64"};
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Tests the shape and gives no value: one to ten digits, so "-5" and "1e3" fail and "007" passes.
bool IsCount(std::string_view word) {
  return !word.empty() && word.size() <= 10 &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The words are views into the line and hold only as long as its text stays unchanged.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// Why one line after "ply" breaks the grammar, or empty; `inElement` says whether a property
// may stand here.
std::string LineFault(std::string_view line, bool& inElement, bool& formatSeen) {
  std::vector<std::string_view> words = Words(line);
  if (words.empty()) return "";
  std::string_view keyword = words[0];
  if (keyword == "format") {
    bool known = words.size() == 3 && (words[1] == "ascii" || words[1] == "binary_little_endian" ||
                                       words[1] == "binary_big_endian");
    formatSeen = true;
    return known ? "" : "a format line that names no PLY format";
  }
  if (keyword == "element") {
    // Stays set for the rest of the header, as properties may follow from here on.
    inElement = true;
    return words.size() == 3 && IsCount(words[2]) ? "" : "an element without its count";
  }
  if (keyword == "property") {
    if (!inElement) return "a property before any element";
    bool scalar = words.size() == 3 && IsScalarType(words[1]);
    // Five words, as "property list uchar int vertex_indices": the type of the length, then that
    // of the entries.
    bool list =
        words.size() == 5 && words[1] == "list" && IsScalarType(words[2]) && IsScalarType(words[3]);
    return scalar || list ? "" : "a property of no PLY type";
  }
  // Writers put lines of their own in the header (one writes "Created by ..."), which readers
  // pass over as comments.
  return "";
}

}  // namespace

std::string PlyHeaderFault(std::span<const uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                        std::min(bytes.size(), maxHeaderBytes));
  // The search sees the first maxHeaderBytes bytes only, so "end_header" must lie wholly within
  // them, and a large body costs no time.
  size_t end = text.find("end_header");
  if (end == std::string_view::npos) return "its PLY header does not end";
  std::string_view header = text.substr(0, end);
  // Tested before the lines are split, so the grammar check meets nothing but printable ASCII,
  // tabs and carriage returns.
  bool printable = std::all_of(header.begin(), header.end(), [](char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
  });
  if (!printable) return "its PLY header holds bytes that are no text";
  bool inElement = false;
  bool formatSeen = false;
  std::istringstream lines{std::string(header)};
  std::string line;
  std::getline(lines, line);
  // getline leaves the '\r' of a Windows line end, which would make "ply" unequal and stick to a
  // line's last word.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With nothing before "end_header" the line stays empty and is refused here too.
  if (line != "ply") return "its PLY header does not start with \"ply\"";
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string fault = LineFault(line, inElement, formatSeen);
    if (!fault.empty()) return "its PLY header has " + fault;
  }
  // Known only after the last line, since the format line may stand anywhere after "ply".
  return formatSeen ? "" : "its PLY header has no format line";
}
