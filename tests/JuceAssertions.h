// A JUCE assertion (in a Debug build, where JUCE checks them) fails the test
// that runs into it: JUCE logs each one through juce::Logger, and the tests'
// runners put this logger in place for the run.
#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <iostream>

struct FailOnJuceAssertions : juce::Logger
{
    FailOnJuceAssertions() { juce::Logger::setCurrentLogger (this); }
    ~FailOnJuceAssertions() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};
