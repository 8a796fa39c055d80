#pragma once

#include "console/markup.h"

class Console;
struct Run;

// The red title box with the program's name and version, rows 1 to 4.
extern const MarkupBlock TitleBlock;
// The help box of the program started without arguments.
extern const MarkupBlock HelpBlock;

// Clear screen, title box, "Error occured!"; the cursor ends at column 1 of row 6, attribute 07h.
void ShowErrorHeader(Console& console);
// The continue prompt: returns on Enter; Esc ends the run with exit code 0.
void AskContinue(Console& console);
// The help box, below the closing banner.
void ShowHelp(Console& console);
// The information screen of the run's settings and layout: returns on Enter; Esc ends the run
// with exit code 0.
void ShowExtraInfo(Run& run);
// Clear screen and title box; the cursor ends at column 10 of row 3, attribute 07h.
void ShowClosingBanner(Console& console);
