// The magnitude responses the editor pages draw, computed from a tree with the
// pages' own display maths, as a table (`tzvctl response`).
#pragma once

#include "display/DisplayState.h"

#include <juce_core/juce_core.h>

#include <vector>

class Croot;

// Fills a display state from the tree the way the pages do when they show it.
void displayStateFromTree (Croot& tree, EqDisplayState& state);

// n frequencies spaced evenly on a log scale from 20 Hz to 20 kHz.
std::vector<double> logSpacedFrequencies (int n);
// "F1,F2,..." in Hz (each above 0 and at most 48000); false with a message otherwise.
bool parseFrequencyList (const juce::String& text, std::vector<double>& hz, juce::String& error);

// The columns after "hz", in order.
juce::StringArray responseColumnNames();
// CSV with a header row: hz and every column in dB (the crossover at half the
// graph's doubled scale, the dynamic-EQ level curves as drawn).
juce::String responseCsv (const EqDisplayState& state, const std::vector<double>& hz);
