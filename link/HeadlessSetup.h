// What the session tells about the amplifier, kept without a window: the
// command-line tool and the tests follow the session with it.
#pragma once

#include "link/OscCom.h"

#include <array>

class HeadlessSetup : public SessionListener
{
public:
    // Follows the session until this goes.
    explicit HeadlessSetup (osc::OscCom& s) : session (s), sessionAlive (s.lifetimeToken())
    {
        session.addListener (this);
    }
    ~HeadlessSetup() override
    {
        if (! sessionAlive.expired())
            session.removeListener (this);
    }
    HeadlessSetup (const HeadlessSetup&) = delete;
    HeadlessSetup& operator= (const HeadlessSetup&) = delete;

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
    void setAmpName (const juce::String& name) override { ampName = name; }
    void wentOnline() override { isOffline = false; }
    void wentOffline() override
    {
        isOffline = true;
        presetNames.fill ({});
    }

    // Whether the session was offline when it last told (still answers once the session is gone).
    bool offline() const noexcept { return isOffline; }

    osc::OscCom& session;
    int modelIndex = 3;
    int infoCount = 0;
    int lockCode = 0;
    juce::String deviceName, ampName, recalled, stored;
    std::array<juce::String, 21> presetNames;

private:
    std::weak_ptr<char> sessionAlive;
    bool isOffline = true;
};
