// The Dynamic EQ page.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CDeqPage : public juce::Component
{
public:
    CDeqPage() { setSize (720, 470); }
};

// The amplifier mode as the Dynamic EQ page follows it.
inline void setDeqAmpMode (int) {}
