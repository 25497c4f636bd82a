// The status window on rows 1-4 of the local screen: the caller's name,
// place, figures and the time used and left, drawn on the screen model for
// the sysop alone, and the hot keys' help shown over it for two seconds.
#pragma once

#include "term/terminal.h"

namespace kavro {

void ShowStatusLine(Terminal& term);
// The figures, with the time used and left as the caller's wait last
// looked at them (nothing while the window is hidden).
void DrawStatusFigures(Terminal& term, const TimeFigures& time);
void HideStatusLine(Terminal& term);
// The help rows over the status window, two seconds, then the labels again
// (nothing while the window is hidden).
void DrawHotKeyHelp(Terminal& term);

}  // namespace kavro
