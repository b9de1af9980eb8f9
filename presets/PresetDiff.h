// Comparing two settings node by node, in the text a preset file holds.
#pragma once

#include "model/PresetText.h"

#include <vector>

// One node whose settings differ: its address and each side's values as a
// preset file writes them (each value led by its blank, padding kept).
struct NodeDifference
{
    juce::String address;
    juce::String aValues;
    juce::String bValues;

    // "ADDRESS  A-values  |  B-values"
    juce::String line() const;
};

// The nodes whose preset lines differ between two trees, in tree order. Two
// trees compare the same exactly when Save would write the same data lines.
std::vector<NodeDifference> differingNodes (Croot& a, Croot& b);

// Two preset texts compared as each would load onto the built-in settings:
// a node a text lacks counts with its built-in value, and the order of the
// lines does not matter. When either text can't be read, its result says why
// and there are no differences.
struct PresetComparison
{
    PresetReadResult a, b;
    std::vector<NodeDifference> differences;

    bool bothRead() const noexcept { return a.wasOk() && b.wasOk(); }
};

PresetComparison comparePresetTexts (const juce::String& aText, const juce::String& bText);

// Reads a preset text onto a scratch tree of built-in settings, as
// comparePresetTexts does: whether (and where) it fails there.
PresetReadResult readPresetTextAlone (const juce::String& text);
