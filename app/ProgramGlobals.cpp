/*
 * Defines the program-wide pointers, null until a control surface sets them.
 */
#include "app/ProgramGlobals.h"

Croot* rootNode = nullptr;
osc::OscCom* oscSession = nullptr;
CSetupPage* setupPage = nullptr;
CConfigPage* configPage = nullptr;
CXoverPage* xoverPage = nullptr;
CPeqPage* peqPage = nullptr;
CDeqPage* deqPage = nullptr;
