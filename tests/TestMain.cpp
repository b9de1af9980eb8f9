// Test runner: JUCE's message manager runs on the test thread, so tests can
// pump asynchronous change notifications and posted messages.
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
