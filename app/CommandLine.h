// What the program's command line asks for: help, the version, or a window
// at a scale (--scale 1.5 or --scale=1.5); anything else is a wrong call.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

struct CommandLine
{
    bool help = false;
    bool version = false;
    std::optional<double> scale;
    // Why the call is wrong (empty: it is not).
    juce::String error;
};

// The arguments after the program's name.
CommandLine readCommandLine (const juce::StringArray& arguments);
