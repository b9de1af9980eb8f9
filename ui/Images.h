#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An image embedded in the program, by file name ("badge_TZV2000.png"),
// through JUCE's image cache; a null image when there is none.
juce::Image embeddedImage (const char* fileName);
// A text file embedded in the program ("artwork.json"); empty when there is none.
juce::String embeddedText (const char* fileName);
