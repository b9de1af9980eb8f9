// The editor pages that are not built yet keep their place in the tabs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CConfigPage : public juce::Component
{
public:
    CConfigPage();
    ~CConfigPage() override;
    // Which amplifier model is connected (0..2, 3 for none).
    void setModel (int modelIndex);
    int model = 3;
};

class CXoverPage : public juce::Component
{
public:
    CXoverPage() { setSize (720, 470); }
};

class CPeqPage : public juce::Component
{
public:
    CPeqPage() { setSize (720, 470); }
};

class CDeqPage : public juce::Component
{
public:
    CDeqPage() { setSize (720, 470); }
};

class CSetupPage;
extern CSetupPage* setupPage;
extern CConfigPage* configPage;
extern CXoverPage* xoverPage;
extern CPeqPage* peqPage;
extern CDeqPage* deqPage;
