/*
 * Carries out single tasks with an amplifier from start to end, blocking the caller while messages
 * are pumped. Each task builds a DeviceLink, which owns the session and its helpers, waits for the
 * answers it needs and closes the link when it goes out of scope. Waiting comes down to waitFor(),
 * with an empty send queue taken as the sign that everything was confirmed. Tasks that change the
 * amplifier first wait for the initial pull, since that fills the same tree they edit.
 */
#include "link/DeviceTasks.h"
#include "link/HeadlessSetup.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

juce::String amplifierModelName (int model)
{
    constexpr const char* models[] = { "TZV1000", "TZV2000", "TZV3000" };
    return model >= 0 && model <= 2 ? models[model] : "";
}

DeviceLink::DeviceLink (Croot& tree, std::unique_ptr<HidPlatform> platform, bool accept)
{
    // Set before the session exists, so the answer is ready whenever the connection question
    // comes.
    prompts.accept = accept;
    session = std::make_unique<osc::OscCom> (tree, std::move (platform));
    session->setPrompts (&prompts);
    setup = std::make_unique<HeadlessSetup> (*session);
}

DeviceLink::~DeviceLink()
{
    if (session->isActive())
        session->enterOffline();
    // The setup was built on the session, so it has to go first.
    setup.reset();
    session.reset();
}

// Tests the condition before pumping, so one that already holds costs no wait. A lost link gives
// false even if the condition holds. Must run on the message thread, as it runs the dispatch loop.
bool DeviceLink::waitFor (const std::function<bool()>& condition, int timeoutMs)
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

juce::String DeviceLink::waitForInfo()
{
    return waitFor ([this] { return setup->infoCount > 0; }, 5000) ? juce::String()
                                                                  : "no amplifier answered within 5 seconds";
}

// The three waits must keep this order: an answer, then online, then an empty queue. Together they
// can take up to 40 seconds (5, 5 and 30).
juce::String DeviceLink::connect()
{
    if (const auto error = waitForInfo(); error.isNotEmpty())
        return error;
    if (! waitFor ([this] { return ! setup->offline(); }, 5000))
        return lostOr ("the amplifier did not go online");
    return waitUntilConfirmed ("the amplifier did not answer every query");
}

juce::String DeviceLink::waitUntilConfirmed (const juce::String& otherwise)
{
    return waitFor ([this] { return session->queuedCount() == 0; }, 30000) ? juce::String() : lostOr (otherwise);
}

juce::String DeviceLink::lostOr (const juce::String& text) const
{
    return prompts.lost ? juce::String ("the link to the amplifier was lost") : text;
}

juce::String readDeviceInfo (std::unique_ptr<HidPlatform> platform, DeviceInfo& info)
{
    Croot unused; // the question about the amplifier fills no tree
    // The connection question is answered no, so this only learns what the amplifier says about
    // itself. `info` is left alone on failure.
    DeviceLink link (unused, std::move (platform), false);
    if (const auto error = link.waitForInfo(); error.isNotEmpty())
        return error;
    info.name = link.told().deviceName;
    info.model = link.told().modelIndex;
    return {};
}

juce::String pullPreset (Croot& tree, std::unique_ptr<HidPlatform> platform, juce::String& presetText)
{
    DeviceLink link (tree, std::move (platform), true);
    if (const auto error = link.connect(); error.isNotEmpty())
        return error;
    presetText = presetFileText (link.told().deviceName, tree);
    return {};
}

juce::String pushPreset (Croot& tree, std::unique_ptr<HidPlatform> platform, const juce::String& presetText)
{
    {
        // A text that doesn't load is refused here, before the link is opened and before the
        // caller's tree is changed.
        Croot scratch;
        const auto check = readPresetText (presetText, scratch);
        if (! check.wasOk())
            return check.describe();
    }
    DeviceLink link (tree, std::move (platform), true);
    if (const auto error = link.connect(); error.isNotEmpty())
        return error;
    // Loaded only now, because the pull during connect() would have overwritten the settings in
    // the tree.
    const auto loaded = readPresetText (presetText, tree);
    if (! loaded.wasOk())
        return loaded.describe();
    link.osc().pushAllSettings();
    return link.waitUntilConfirmed ("the amplifier did not confirm every setting");
}

juce::String changeOnDevice (Croot& tree, std::unique_ptr<HidPlatform> platform,
                             const std::function<juce::String (std::vector<Cnode*>& changed)>& change)
{
    DeviceLink link (tree, std::move (platform), true);
    if (const auto error = link.connect(); error.isNotEmpty())
        return error;
    std::vector<Cnode*> changed;
    // Runs after the pull, so the edits start from the amplifier's current values. On an error
    // nothing is sent, but edits already made stay in the tree.
    if (const auto error = change (changed); error.isNotEmpty())
        return error;
    // The pointers are used unchecked, so `change` must list valid nodes. An empty list sends
    // nothing.
    for (auto* node : changed)
        node->sendToDevice (node->getAddress());
    return link.waitUntilConfirmed ("the amplifier did not confirm every band");
}
