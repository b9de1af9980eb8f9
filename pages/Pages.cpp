#include "pages/Pages.h"
#include "model/Nodes.h"

CSetupPage* setupPage = nullptr;
CConfigPage* configPage = nullptr;
CXoverPage* xoverPage = nullptr;
CPeqPage* peqPage = nullptr;
CDeqPage* deqPage = nullptr;

CConfigPage::CConfigPage()
{
    // The speaker load lives outside the tree; this page owns it.
    speakerNode = new Ciospeaker();
    setSize (720, 470);
}

CConfigPage::~CConfigPage()
{
    delete speakerNode;
    speakerNode = nullptr;
}

void CConfigPage::setModel (int modelIndex)
{
    model = modelIndex;
}
