// A rectangle that a layout table can hold as a constant: juce::Rectangle
// has no constexpr constructor, so a table of them would be built at start
// in writable memory.
#pragma once

#include <juce_graphics/juce_graphics.h>

struct Box
{
    int x, y, w, h;
    operator juce::Rectangle<int>() const noexcept { return { x, y, w, h }; }
};
