// The editor pages and the program-wide pointers to them.
#pragma once

#include "model/Cnode.h"
#include "pages/DeqPage.h"
#include "pages/PeqPage.h"
#include "pages/XoverPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CConfigPage : public juce::Component, public juce::ChangeListener
{
public:
    CConfigPage();
    ~CConfigPage() override;
    // Which amplifier model is connected (0..2, 3 for none).
    void setModel (int modelIndex);
    // A change of the amplifier mode node.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    int model = 3;

private:
    Croot* listenedTree = nullptr;
};

// Passes the amplifier mode to the pages that follow it.
void applyAmpMode (int mode);


class CSetupPage;
extern CSetupPage* setupPage;
extern CConfigPage* configPage;
extern CXoverPage* xoverPage;
extern CPeqPage* peqPage;
extern CDeqPage* deqPage;
