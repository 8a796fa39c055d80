#pragma once

struct Run;

// The information screen of the run's settings and layout: returns on Enter; Esc ends the run
// with exit code 0.
void ShowExtraInfo(Run& run);
