/*
 * Defines the program-wide page pointers, which are null at the start.
 */
#include "pages/Pages.h"
#include "model/Nodes.h"

CSetupPage* setupPage = nullptr;
CConfigPage* configPage = nullptr;
CXoverPage* xoverPage = nullptr;
CPeqPage* peqPage = nullptr;
CDeqPage* deqPage = nullptr;

