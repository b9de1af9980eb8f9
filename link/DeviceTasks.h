// Whole conversations with an amplifier for tools without a window: each
// runs its own session over the given platform and pumps the message loop
// on the calling thread. They return an error text, empty on success.
#pragma once

#include "link/HeadlessSetup.h"
#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class Cnode;
class Croot;

// "TZV1000", "TZV2000", "TZV3000"; empty for another number.
juce::String amplifierModelName (int model);

// One session with an amplifier for a task without a window: it answers the
// connection question itself and pumps the message loop while it waits.
class DeviceLink
{
public:
    // `accept`: whether the connection question is answered yes.
    DeviceLink (Croot& tree, std::unique_ptr<HidPlatform> platform, bool accept = true);
    ~DeviceLink();
    DeviceLink (const DeviceLink&) = delete;
    DeviceLink& operator= (const DeviceLink&) = delete;

    // Pumps messages until the condition holds; false on time-out or a lost link.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs);
    juce::String waitForInfo();
    // Connects, accepts and waits until the whole state has been pulled.
    juce::String connect();
    juce::String waitUntilConfirmed (const juce::String& otherwise);
    // "the link to the amplifier was lost" once it was, else the text.
    juce::String lostOr (const juce::String& text) const;

    osc::OscCom& osc() { return *session; }
    const HeadlessSetup& told() const { return *setup; }

private:
    struct TaskPrompts : SessionPrompts
    {
        void acceptConnection (std::function<void (bool)> answer) override { answer (accept); }
        void linkLost() override { lost = true; }
        bool accept = true;
        bool lost = false;
    };

    TaskPrompts prompts;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<HeadlessSetup> setup;
};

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
