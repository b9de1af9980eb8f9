// What tzvctl's commands share: their messages, output and trees.
#pragma once

#include "model/Cnode.h"

#include <juce_core/juce_core.h>

// A wrong call: the message and a hint on stderr; status 2.
int wrongCall (const juce::String& message);
// A failure: the message on stderr; status 1.
int fail (const juce::String& message);
void writeOut (const juce::String& text);

// A tree holding the built-in settings, for one command.
struct Tree : Croot
{
    Tree();
};

// Reads FILE onto the tree; an error text when it fails.
juce::String loadFile (Croot& tree, const juce::String& path, juce::String& title);
// A path as given, from the working folder.
juce::File fileFromArgument (const juce::String& path);
