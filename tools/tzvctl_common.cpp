/*
 * Gives the commands one way to print, fail and read settings. The error helpers return the exit
 * status they stand for, so a caller can print and return in one statement. Paths resolve against
 * the working folder, and JUCE keeps an absolute path as it is.
 */
#include "tools/tzvctl_common.h"
#include "model/PresetText.h"

#include <iostream>

int wrongCall (const juce::String& message)
{
    std::cerr << "tzvctl: " << message << "\n" << "Try 'tzvctl --help'.\n";
    return 2;
}

void writeOut (const juce::String& text)
{
    std::cout << text.toRawUTF8();
    std::cout.flush();
}

Tree::Tree()
{
    loadBuiltinSettings (*this);
}

// Reads FILE onto the tree; an error text when it fails.
juce::String loadFile (Croot& tree, const juce::String& path, juce::String& title)
{
    juce::String text;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto read = readTextFile (file, text);
    if (read.failed())
        return read.getErrorMessage();
    const auto r = readPresetText (text, tree);
    if (! r.wasOk())
        return r.describe();
    // Set only on success; the empty string returned next means no error.
    title = r.title;
    return {};
}

int fail (const juce::String& message)
{
    std::cerr << "tzvctl: " << message << "\n";
    return 1;
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
