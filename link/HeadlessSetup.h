// The Setup page's side of the session without a window: goes online and
// offline as the page does and keeps what the amplifier reported. Used by
// the command-line tool and the tests.
#pragma once

#include "link/OscCom.h"

class HeadlessSetup : public SetupPageInterface
{
public:
    explicit HeadlessSetup (osc::OscCom& s) : session (s) {}

    void showOffline() override {}
    void showConnected (const juce::String& name, int model) override
    {
        deviceName = name;
        modelIndex = model;
        ++infoCount;
    }
    void setPresetName (int number, const juce::String& name) override
    {
        if (number >= 0 && number <= 20)
            presetNames[(size_t) number] = name;
    }
    void presetRecalled (const juce::String& name) override { recalled = name; }
    void presetStored (int number, const juce::String& name) override
    {
        if (number != 0)
            setPresetName (number, name);
        stored = name;
    }
    void setLockState (int code) override { lockCode = code; }
    void setAmpName (const juce::String& name) override
    {
        if (! offline)
            ampName = name;
    }
    void enterOnline() override
    {
        if (! offline || session.linkState() <= 0)
            return;
        session.goOnline();
        if (session.linkState() > 0)
            session.setOnlineState (1);
        offline = false;
    }
    void enterOffline() override
    {
        if (! offline)
        {
            session.goOffline();
            offline = true;
        }
        presetNames.fill ({});
    }

    osc::OscCom& session;
    bool offline = true;
    int modelIndex = 3;
    int infoCount = 0;
    int lockCode = 0;
    juce::String deviceName, ampName, recalled, stored;
    std::array<juce::String, 21> presetNames;
};
