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
    if ((listenedTree = rootNode) != nullptr)
        rootNode->ampmode->addChangeListener (this);
    setSize (720, 470);
}

CConfigPage::~CConfigPage()
{
    if (listenedTree != nullptr && rootNode == listenedTree)
        listenedTree->ampmode->removeChangeListener (this);
    delete speakerNode;
    speakerNode = nullptr;
}

void CConfigPage::setModel (int modelIndex)
{
    model = modelIndex;
}

void CConfigPage::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (rootNode != nullptr && source == rootNode->ampmode)
        applyAmpMode (rootNode->ampmode->mode->getStep());
}

void applyAmpMode (int mode)
{
    setPeqAmpMode (mode);
    setAmpMode (mode);
    setDeqAmpMode (mode);
}
