/*
 * Holds a PLY file to the format in two passes over the same bytes, giving the first breach as a
 * phrase or an empty string. The header pass finds where the header ends, reads it line by line
 * into elements with their properties, and notes where the body starts. The body pass then walks
 * the elements in the order declared and reads every value by its declared type. It relies on a
 * header that passed, since the format word, the types and the counts steer each read. Names and
 * the format word are views into the caller's bytes, so nothing parsed may outlive them.
 */
#include "model/ply_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The longest header read: a real one is a few hundred bytes, with comments a few thousand.
constexpr size_t maxHeaderBytes = 65536;
// The most corners a face may have: Assimp cuts polygons into triangles one by one.
constexpr uint64_t maxFaceCorners = 65535;

// What a PLY type name says about a stored value: its width in the binary formats and how its
// bytes are to be read.
struct ScalarType {
  std::string_view name;
  size_t bytes;
  bool integer;
  bool isSigned;
};

// Each type stands under both of its names, so "uchar" and "uint8" read alike. The integers are 1,
// 2 or 4 bytes wide, which BodyReader::Value counts on.
constexpr std::array<ScalarType, 16> scalarTypes = {{{"char", 1, true, true},
                                                     {"uchar", 1, true, false},
                                                     {"short", 2, true, true},
                                                     {"ushort", 2, true, false},
                                                     {"int", 4, true, true},
                                                     {"uint", 4, true, false},
                                                     {"float", 4, false, true},
                                                     {"double", 8, false, true},
                                                     {"int8", 1, true, true},
                                                     {"uint8", 1, true, false},
                                                     {"int16", 2, true, true},
                                                     {"uint16", 2, true, false},
                                                     {"int32", 4, true, true},
                                                     {"uint32", 4, true, false},
                                                     {"float32", 4, false, true},
                                                     {"float64", 8, false, true}}};

// Gives nothing for an unknown name, so a caller can test the word and take the type by the same
// call.
std::optional<ScalarType> FindType(std::string_view name) {
  for (const ScalarType& type : scalarTypes) {
    if (type.name == name) return type;
  }
  return std::nullopt;
}

// One value, or one list, that each item of an element holds. countType has a meaning for a list
// alone, where type is that of its entries.
struct Property {
  bool list = false;
  ScalarType countType{};
  ScalarType type{};
  bool corners = false;  // a face's vertex indices
};

// The order of the properties is the order of the values within each item, so it must stay as
// declared.
struct Element {
  std::string_view name;
  uint64_t count = 0;
  std::vector<Property> properties;
};

// What the header says.
struct Header {
  std::string_view format;
  std::vector<Element> elements;
  // Offset from the start of the file, just past the line break that ends "end_header".
  size_t bodyStart = 0;
};

// Takes plain digits alone: a sign, a fraction or trailing letters give nothing, as "12x" stops
// before its end. Ten digits at most keep the value below 10^10, which a uint64_t and a double
// both hold exactly.
std::optional<uint64_t> Count(std::string_view word) {
  uint64_t value = 0;
  if (word.empty() || word.size() > 10) return std::nullopt;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Splits at runs of blanks and tabs, so no word is empty. The words are views into the line.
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

// Assimp takes these words anywhere in a line for the header's own: a line of a writer's own
// must hold none of them.
bool HoldsKeyword(std::string_view line) {
  constexpr std::array<std::string_view, 5> keywords = {"element", "property", "format",
                                                        "end_header", "list"};
  return std::any_of(keywords.begin(), keywords.end(),
                     [line](std::string_view word) { return line.find(word) != line.npos; });
}

// Adds the property to the element declared last, which is why an element must come first. Three
// words make a scalar, as "property float x"; five make a list, as "property list uchar int
// vertex_indices", whose length type must be an integer.
std::string PropertyFault(const std::vector<std::string_view>& words, Header& header) {
  if (header.elements.empty()) return "a property before any element";
  Property property;
  if (words.size() == 3 && FindType(words[1])) {
    property.type = *FindType(words[1]);
  } else if (words.size() == 5 && words[1] == "list" && FindType(words[2]) && FindType(words[3]) &&
             FindType(words[2])->integer) {
    property.list = true;
    property.countType = *FindType(words[2]);
    property.type = *FindType(words[3]);
  } else {
    return "a property of no PLY type";
  }
  Element& element = header.elements.back();
  // Lists marked here get the stricter checks of BodyFault: three entries or more, each the index
  // of a vertex. Lists of other names or elements are only read past.
  property.corners = property.list && element.name == "face" &&
                     (words.back() == "vertex_indices" || words.back() == "vertex_index");
  if (property.corners && !property.type.integer) return "faces whose corners are no integers";
  element.properties.push_back(property);
  return "";
}

// Why one line after "ply" breaks the grammar, or empty.
std::string LineFault(std::string_view line, Header& header) {
  std::vector<std::string_view> words = Words(line);
  if (words.empty()) return "";
  std::string_view keyword = words[0];
  // Must come before the check for stray keywords, so that a comment may use words such as "list"
  // freely.
  if (keyword == "comment" || keyword == "obj_info") return "";
  if (keyword == "format") {
    bool known = words.size() == 3 && words[2] == "1.0" &&
                 (words[1] == "ascii" || words[1] == "binary_little_endian" ||
                  words[1] == "binary_big_endian");
    // The format stands once and ahead of the elements; a second one would change how the whole
    // body is read.
    if (!header.format.empty() || !header.elements.empty()) return "a format line out of place";
    if (!known) return "a format line that names no PLY format";
    header.format = words[1];
    return "";
  }
  if (keyword == "element") {
    std::optional<uint64_t> count = words.size() == 3 ? Count(words[2]) : std::nullopt;
    if (!count) return "an element without its count";
    // Unique names leave one "vertex" element at most, so the count that VertexCount finds is the
    // one the faces refer to.
    for (const Element& element : header.elements) {
      if (element.name == words[1]) return "an element named twice";
    }
    header.elements.push_back({words[1], *count, {}});
    return "";
  }
  if (keyword == "property") return PropertyFault(words, header);
  // Writers put lines of their own in the header (one writes "Created by ..."), which readers
  // pass over as comments.
  return HoldsKeyword(line) ? "a line that is neither a comment nor a PLY keyword's" : "";
}

// Where the header's last line, "end_header" alone, starts; npos where there is none.
size_t HeaderEnd(std::string_view text) {
  constexpr std::string_view last = "\nend_header";
  for (size_t at = text.find(last); at != text.npos; at = text.find(last, at + 1)) {
    std::string_view rest = text.substr(at + last.size());
    // The line break is required: without it "end_header" at the very end of the file, or a longer
    // word such as "end_headers", does not count as the end.
    if (rest.starts_with("\n")) return at + 1;
    if (rest.starts_with("\r\n")) return at + 1;
  }
  return text.npos;
}

// Fills `header` as it goes; its contents are complete only when the result is empty.
std::string HeaderFault(std::string_view text, Header& header) {
  size_t end = HeaderEnd(text.substr(0, std::min(text.size(), maxHeaderBytes)));
  if (end == std::string_view::npos) return "its PLY header does not end";
  // Keeps the line break before "end_header", so there is at least one line for the "ply" check to
  // look at.
  std::string_view lines = text.substr(0, end);
  bool printable = std::all_of(lines.begin(), lines.end(), [](char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
  });
  if (!printable) return "its PLY header holds bytes that are no text";
  // The search succeeds because HeaderEnd accepted only an end followed by a line break. It also
  // steps over the '\r' of a Windows line end.
  header.bodyStart = text.find('\n', end) + 1;
  bool first = true;
  for (size_t at = 0; at < lines.size();) {
    size_t next = std::min(lines.find('\n', at), lines.size());
    std::string_view line = lines.substr(at, next - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at = next + 1;
    if (first) {
      if (line != "ply") return "its PLY header does not start with \"ply\"";
      first = false;
      continue;
    }
    std::string fault = LineFault(line, header);
    if (!fault.empty()) return "its PLY header has " + fault;
  }
  if (header.format.empty()) return "its PLY header has no format line";
  if (header.elements.empty()) return "its PLY header has no element";
  return "";
}

// The body's values one after another, as the format stores them.
class BodyReader {
 public:
  BodyReader(std::string_view body, std::string_view format) : body_(body), format_(format) {}

  // The next value, read as `type`; nothing where the body ends first or holds no number there.
  std::optional<double> Next(const ScalarType& type) {
    // ASCII values are read as numbers whatever their declared type; the type's width and sign
    // matter to the binary formats alone.
    return format_ == "ascii" ? NextWord() : NextBytes(type);
  }

 private:
  std::optional<double> NextWord() {
    size_t start = body_.find_first_not_of(" \t\r\n", at_);
    if (start == body_.npos) return std::nullopt;
    size_t end = std::min(body_.find_first_of(" \t\r\n", start), body_.size());
    at_ = end;
    double value = 0;
    auto [stop, error] = std::from_chars(body_.data() + start, body_.data() + end, value);
    // The whole word must be a number: "3,"  is refused although it starts with one.
    if (error != std::errc{} || stop != body_.data() + end) return std::nullopt;
    return value;
  }

  std::optional<double> NextBytes(const ScalarType& type) {
    // at_ never passes the body's size, so the subtraction cannot wrap round.
    if (body_.size() - at_ < type.bytes) return std::nullopt;
    std::array<uint8_t, 8> raw{};
    std::memcpy(raw.data(), body_.data() + at_, type.bytes);
    at_ += type.bytes;
    bool little = format_ == "binary_little_endian";
    // Turns the bytes round when the file's order is not the machine's. On a little-endian machine
    // a big-endian ushort stored as 01 02 becomes 02 01 and reads as 258. Only the value's own
    // bytes are reversed, not the padding after them.
    if (little != (std::endian::native == std::endian::little)) {
      std::reverse(raw.begin(), raw.begin() + type.bytes);
    }
    return Value(raw.data(), type);
  }

  // Copies the bytes into a variable of the type, as they may not be aligned for it. A double
  // holds every integer of up to 32 bits exactly, so indices lose nothing.
  static double Value(const uint8_t* raw, const ScalarType& type) {
    auto as = [raw]<typename T>(T) {
      T value;
      std::memcpy(&value, raw, sizeof value);
      return static_cast<double>(value);
    };
    if (!type.integer) return type.bytes == 4 ? as(float{}) : as(double{});
    switch (type.bytes) {
      case 1:
        return type.isSigned ? as(int8_t{}) : as(uint8_t{});
      case 2:
        return type.isSigned ? as(int16_t{}) : as(uint16_t{});
      default:
        return type.isSigned ? as(int32_t{}) : as(uint32_t{});
    }
  }

  std::string_view body_;
  std::string_view format_;
  size_t at_ = 0;
};

// Looked up before the walk, as faces may be declared ahead of the vertices. With no vertex
// element the count is 0 and every corner is refused.
uint64_t VertexCount(const Header& header) {
  for (const Element& element : header.elements) {
    if (element.name == "vertex") return element.count;
  }
  return 0;
}

// Every value takes at least a byte, so the walk ends with the body whatever the counts say; an
// element without properties takes none and is passed over.
std::string BodyFault(std::string_view text, const Header& header) {
  BodyReader reader(text.substr(std::min(header.bodyStart, text.size())), header.format);
  const double vertices = double(VertexCount(header));
  for (const Element& element : header.elements) {
    if (element.properties.empty()) continue;
    for (uint64_t item = 0; item < element.count; ++item) {
      for (const Property& property : element.properties) {
        std::optional<double> value =
            reader.Next(property.list ? property.countType : property.type);
        if (!value) return "its PLY body ends before its last " + std::string(element.name);
        if (!property.list) continue;
        // The range is tested first because turning a negative or huge double into uint64_t is
        // undefined. The last test refuses fractions such as 3.5.
        if (*value < 0 || *value > double(maxFaceCorners) || *value != uint64_t(*value)) {
          return "its PLY body has a list whose length is no count of 0 to " +
                 std::to_string(maxFaceCorners);
        }
        if (property.corners && *value < 3)
          return "its PLY body has a face of fewer than three corners";
        // Entries of any list are read, checked or not, to bring the reader to the next property.
        for (uint64_t i = 0; i < uint64_t(*value); ++i) {
          std::optional<double> entry = reader.Next(property.type);
          if (!entry) return "its PLY body ends before its last " + std::string(element.name);
          // Indices count from 0: with 8 vertices, 7 is the last one allowed.
          if (property.corners &&
              (*entry < 0 || *entry >= vertices || *entry != uint64_t(*entry))) {
            return "its PLY body has a face with a vertex that is not there";
          }
        }
      }
    }
  }
  return "";
}

}  // namespace

// The body is walked only after a header without fault.
std::string PlyFault(std::span<const uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Header header;
  std::string fault = HeaderFault(text, header);
  return fault.empty() ? BodyFault(text, header) : fault;
}
