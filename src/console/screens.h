#pragma once

#include <cstdint>
#include <string_view>

#include "console/markup.h"

class Console;

// The red title box with the program's name and version, rows 1 to 4.
extern const MarkupBlock TitleBlock;
// The help box of the program started without arguments.
extern const MarkupBlock HelpBlock;

// Clear screen, title box, "Error occured!"; the cursor ends at column 1 of row 6, attribute 07h.
void ShowErrorHeader(Console& console);
// The continue prompt below a message: true on Enter; false on Esc, which is to end the run with
// exit code 0.
bool AskContinue(Console& console);
// "Press enter to continue or escape to quit..." at the cursor, then the wait for one of them:
// true on Enter; false on Esc, after ending the line. Other keys are ignored.
bool PromptForEnter(Console& console);
// Clear screen, title box and a white-on-red heading from `column` of its third row; the cursor
// ends at column 1 of row 6, attribute 07h.
void ShowHeading(Console& console, uint8_t column, std::string_view heading);
// The help box, below the closing banner.
void ShowHelp(Console& console);
// Clear screen and title box; the cursor ends at column 10 of row 3, attribute 07h.
void ShowClosingBanner(Console& console);
