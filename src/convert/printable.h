#pragma once

#include <string>
#include <string_view>

// `text` as a terminal shows it without acting on any of it, for a message that carries a file's
// name or words from a picture's header: a name may hold the escape sequence that sets the
// terminal's title or clears its screen. Each control byte (00h-1Fh and 7Fh, and the C1 controls
// 80h-9Fh written in UTF-8) and each byte that is not part of a valid UTF-8 character becomes
// \xHH; every other character, UTF-8 beyond ASCII included, stays as it is.
std::string Printable(std::string_view text);

// `text` as a quoted JSON string: quotes, backslashes and control bytes escaped, valid UTF-8 kept,
// and each byte that is not part of a valid UTF-8 character U+FFFD, so that any file name gives
// valid JSON.
std::string JsonString(std::string_view text);
