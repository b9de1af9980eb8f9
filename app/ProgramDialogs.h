// The desktop program's boxes: JUCE's unless others were installed (tests,
// tools), each question or message once at a time. The program hands these
// to its pages; the free functions are the program's own.
#pragma once

#include "ui/Dialogs.h"

// The dialogs in use.
Dialogs& dialogs();
// Installs other dialogs (nullptr restores JUCE's); returns the previous ones.
Dialogs* setDialogs (Dialogs* replacement);
// The session's questions and news as boxes of the dialogs in use.
SessionPrompts& dialogPrompts();
