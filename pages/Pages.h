// The editor pages and the program-wide pointers to them.
#pragma once

#include "pages/ConfigPage.h"
#include "pages/DeqPage.h"
#include "pages/PeqPage.h"
#include "pages/XoverPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CSetupPage;
extern CSetupPage* setupPage;
extern CConfigPage* configPage;
extern CXoverPage* xoverPage;
extern CPeqPage* peqPage;
extern CDeqPage* deqPage;
