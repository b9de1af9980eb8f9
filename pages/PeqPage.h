// The Parametric EQ page.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CPeqPage : public juce::Component
{
public:
    CPeqPage() { setSize (720, 470); }
};

// The amplifier mode as the Parametric EQ page follows it.
inline void setPeqAmpMode (int) {}
