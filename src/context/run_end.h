#pragma once

#include <string>

#include "context/run.h"

// The ways a run ends from inside its drawing and its files, each back on the text screen.

// Back to the text mode, the speaker silent, the saved font reloaded.
void LeaveGraphics(Run& run);
// The closing title box, with the cursor two lines below it.
void ShowBanner(Run& run);
// Returns at once unless a key is waiting; a waiting key other than Esc is thrown away; Esc
// restores the text screen and ends the run with exit code 0.
void PollEscape(Run& run);
// A file failed after it was opened or while it was created: back to the text screen, a line
// that names the file and the error, and the error number as exit code.
[[noreturn]] void FailFile(Run& run, const std::string& name, int error);
