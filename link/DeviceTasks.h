// Whole conversations with an amplifier for tools without a window: each
// runs its own session over the given platform and pumps the message loop
// on the calling thread. They return an error text, empty on success.
#pragma once

#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class Cnode;
class Croot;

struct DeviceInfo
{
    juce::String name;
    int model = -1;
};

// The amplifier's "/info" answer, without connecting.
juce::String readDeviceInfo (std::unique_ptr<HidPlatform> platform, DeviceInfo& info);

// Connects, pulls the whole state into the tree and gives it as a preset
// file's text whose title is the amplifier's name.
juce::String pullPreset (Croot& tree, std::unique_ptr<HidPlatform> platform, juce::String& presetText);

// Checks that the preset text loads, connects, waits for the initial pull,
// loads the text into the tree, sends every node and waits until every
// message has been echoed.
juce::String pushPreset (Croot& tree, std::unique_ptr<HidPlatform> platform, const juce::String& presetText);

// Connects and waits for the initial pull; then `change` edits the tree and
// names the nodes it changed (or returns an error, and nothing is sent);
// those nodes are sent and every one must be echoed.
juce::String changeOnDevice (Croot& tree, std::unique_ptr<HidPlatform> platform,
                             const std::function<juce::String (std::vector<Cnode*>& changed)>& change);
