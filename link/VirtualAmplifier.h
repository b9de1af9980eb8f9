// An amplifier inside the program: the device side of the conversation,
// with its own parameter tree, name, model, 20 named presets and lock. It
// moves one report per millisecond in each direction, like a full-speed
// USB HID device.
#pragma once

#include "link/FaultyPipe.h"
#include "link/HidPlatform.h"
#include "link/LinkTrace.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class Croot;

class VirtualAmplifier : private juce::Thread
{
public:
    using Report = std::array<uint8_t, hidReportSize>;

    explicit VirtualAmplifier (int modelNumber = 1, const juce::String& ampName = "VIRTUAL");
    ~VirtualAmplifier() override;

    // The host's side of the link.
    void hostWrite (const uint8_t* report);
    int hostRead (uint8_t* report, int timeoutMs);
    // Ends a hostRead that is waiting (it returns 0).
    void interruptHostRead();

    // Whether the device is plugged in (enumerated).
    std::atomic<bool> present { true };
    // Drops every answer and echo while set.
    std::atomic<bool> swallowEchoes { false };
    // The text of string descriptor 4 (the transport wants it to begin "AP").
    std::string serialString { "AP-VIRTUAL" };

    // Faults on the link from now on, the same shares each way; the seed
    // makes a run repeatable. What was injected so far, each way.
    void setFaults (const LinkFaults& faults, juce::int64 seed = 1);
    FaultCounts faultsToAmplifier();
    FaultCounts faultsToHost();

    // Sends a raw report to the host, past the amplifier's own logic.
    void injectReport (const Report& report);
    // Sends a few malformed reports: a bad length, a payload not starting
    // with "/", a packet oscpack can't decode, an unknown address.
    void sendMalformedReports();

    // Settings made on the amplifier itself (a preset file's text), as
    // they would be before a program connects; false, and nothing changed,
    // when the text can't be read.
    bool loadState (const juce::String& presetText);

    // State, for inspection.
    juce::String stateLines();           // the tree as preset data lines
    juce::String getName();
    int getLockCode();
    juce::String getPresetName (int number);
    int reportsReceived() const noexcept { return received.load(); }
    // Messages that set a node's values (queries and session messages are
    // not counted).
    int settingsTaken() const noexcept { return taken.load(); }
    // Hears each setting taken, as its preset line, on the amplifier's own
    // thread; set it before the host talks to the amplifier.
    void setSettingListener (std::function<void (const juce::String& line)> listener);
    // Marks the hops of the amplifier's side in the trace (nullptr: none).
    void setTrace (LinkTrace* t) noexcept { trace = t; }

private:
    TraceSlot trace { nullptr };
    void run() override;
    void process (const uint8_t* payload, int length);
    void reply (const char* data, int size);
    void sendMeters();

    const int model;
    std::mutex stateLock;
    std::unique_ptr<Croot> tree;
    juce::String name;
    int lockCode = 0;
    juce::StringArray presetNames;
    juce::StringArray presetStates;

    std::mutex queueLock;
    std::condition_variable toHost;
    FaultyPipe incoming, outgoing; // host to amplifier, amplifier to host
    std::deque<Report> deliverable;
    bool readInterrupted = false;

    juce::int64 meterUntil = 0, nextMeter = 0, nextPeak = 0;
    double phase = 0.0;
    std::atomic<int> received { 0 };
    std::atomic<int> taken { 0 };
    std::function<void (const juce::String&)> settingListener;
};

std::unique_ptr<HidPlatform> createVirtualPlatform (std::shared_ptr<VirtualAmplifier> amplifier);
