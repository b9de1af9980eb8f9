#include "link/DeviceTasks.h"
#include "link/HeadlessSetup.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

namespace
{
// Answers the connection question as asked and remembers a lost link.
struct TaskPrompts : SessionPrompts
{
    void acceptConnection (std::function<void (bool)> answer) override { answer (accept); }
    void linkLost() override { lost = true; }
    bool accept = true;
    bool lost = false;
};

class DeviceSession
{
public:
    DeviceSession (Croot& tree, std::unique_ptr<HidPlatform> platform, bool accept)
    {
        prompts.accept = accept;
        session = std::make_unique<osc::OscCom> (tree, std::move (platform));
        session->setPrompts (&prompts);
        setup = std::make_unique<HeadlessSetup> (*session);
    }
    ~DeviceSession()
    {
        if (session->isActive())
            session->enterOffline();
        setup.reset();
        session.reset();
    }

    // Pumps messages until the condition holds; false on time-out or a lost link.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (prompts.lost || juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return ! prompts.lost;
    }

    juce::String waitForInfo()
    {
        return waitFor ([this] { return setup->infoCount > 0; }, 5000) ? juce::String()
                                                                      : "no amplifier answered within 5 seconds";
    }

    // Connects, accepts and waits until the whole state has been pulled.
    juce::String connect()
    {
        if (const auto error = waitForInfo(); error.isNotEmpty())
            return error;
        if (! waitFor ([this] { return ! setup->offline(); }, 5000))
            return lostOr ("the amplifier did not go online");
        return waitUntilConfirmed ("the amplifier did not answer every query");
    }

    juce::String waitUntilConfirmed (const juce::String& otherwise)
    {
        return waitFor ([this] { return session->queuedCount() == 0; }, 30000) ? juce::String() : lostOr (otherwise);
    }

    juce::String lostOr (const juce::String& text) const
    {
        return prompts.lost ? juce::String ("the link to the amplifier was lost") : text;
    }

    TaskPrompts prompts;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<HeadlessSetup> setup;
};
} // namespace

juce::String readDeviceInfo (std::unique_ptr<HidPlatform> platform, DeviceInfo& info)
{
    Croot unused; // the question about the amplifier fills no tree
    DeviceSession link (unused, std::move (platform), false);
    if (const auto error = link.waitForInfo(); error.isNotEmpty())
        return error;
    info.name = link.setup->deviceName;
    info.model = link.setup->modelIndex;
    return {};
}

juce::String pullPreset (Croot& tree, std::unique_ptr<HidPlatform> platform, juce::String& presetText)
{
    DeviceSession link (tree, std::move (platform), true);
    if (const auto error = link.connect(); error.isNotEmpty())
        return error;
    presetText = presetFileText (link.setup->deviceName, tree);
    return {};
}

juce::String pushPreset (Croot& tree, std::unique_ptr<HidPlatform> platform, const juce::String& presetText)
{
    {
        Croot scratch;
        const auto check = readPresetText (presetText, scratch);
        if (! check.wasOk())
            return check.describe();
    }
    DeviceSession link (tree, std::move (platform), true);
    if (const auto error = link.connect(); error.isNotEmpty())
        return error;
    const auto loaded = readPresetText (presetText, tree);
    if (! loaded.wasOk())
        return loaded.describe();
    link.session->pushAllSettings();
    return link.waitUntilConfirmed ("the amplifier did not confirm every setting");
}

juce::String changeOnDevice (Croot& tree, std::unique_ptr<HidPlatform> platform,
                             const std::function<juce::String (std::vector<Cnode*>& changed)>& change)
{
    DeviceSession link (tree, std::move (platform), true);
    if (const auto error = link.connect(); error.isNotEmpty())
        return error;
    std::vector<Cnode*> changed;
    if (const auto error = change (changed); error.isNotEmpty())
        return error;
    for (auto* node : changed)
        node->sendToDevice (node->getAddress());
    return link.waitUntilConfirmed ("the amplifier did not confirm every band");
}
