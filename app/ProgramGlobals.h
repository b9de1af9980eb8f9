// The desktop program's own names for what its main control surface owns:
// the tree, the session and the pages. They are set while the surface
// exists; nothing below the program reads them.
#pragma once

#include "pages/ConfigPage.h"
#include "pages/DeqPage.h"
#include "pages/PeqPage.h"
#include "pages/SetupPage.h"
#include "pages/XoverPage.h"

class Croot;
namespace osc
{
class OscCom;
}

extern Croot* rootNode;
extern osc::OscCom* oscSession;
extern CSetupPage* setupPage;
extern CConfigPage* configPage;
extern CXoverPage* xoverPage;
extern CPeqPage* peqPage;
extern CDeqPage* deqPage;
