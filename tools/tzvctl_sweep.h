// tzvctl measure: measurements the program takes and combines.
#pragma once

#include <juce_core/juce_core.h>

// measure average OUT.txt IN.txt...
int measureCommand (const juce::StringArray& args);
