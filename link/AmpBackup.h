// Reading everything an amplifier holds (its live state and its 20 presets)
// and writing it back, over a session that is online. It runs on the message
// thread in steps, one message exchange after the other; the amplifier plays
// each preset while it is read or written, so the sound changes meanwhile.
// Whatever happens, the live state it found is put back at the end (unless
// the link was lost, or a restore wrote a new one).
#pragma once

#include "link/OscCom.h"

#include <array>
#include <functional>

// What a backup holds: preset file texts, as Save writes them.
struct AmpBackupSet
{
    juce::String live;                     // titled with the amplifier's name
    std::array<juce::String, 20> presets;  // preset 1..20, titled with the preset's name

    // The preset's name: the first line of its text.
    juce::String presetName (int number) const;
};

class AmpTransfer : private SessionListener, private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Step `done` of `total` is under way; `what` says which.
        virtual void transferProgress (int done, int total, const juce::String& what) {}
        // A backup read one text: 0 the live state, else the preset's number.
        // An error text (it could not be kept) ends the run.
        virtual juce::String textRead (int number, const juce::String& text) { return {}; }
        // The run ended: an empty error when it went through; `cancelled` when
        // cancel() ended it.
        virtual void transferFinished (const juce::String& error, bool cancelled) = 0;
    };

    AmpTransfer (osc::OscCom& session, Croot& tree, Listener& listener);
    ~AmpTransfer() override;
    AmpTransfer (const AmpTransfer&) = delete;
    AmpTransfer& operator= (const AmpTransfer&) = delete;

    // Each returns an error text when the run can't start (nothing was sent
    // then); otherwise the listener hears the end.
    juce::String startBackup (const juce::String& liveTitle);
    // Stores presets 2..20 with their names (preset 1 is read-only: it is
    // read and compared), and/or sends the live state. Every text is checked
    // before anything is sent.
    juce::String startRestore (const AmpBackupSet& backup, bool presets, bool live);

    // Stops after the message in flight, then puts the live state back.
    void cancel();
    bool isRunning() const noexcept { return running; }
    // Remarks of a run that went through (preset 1 differs from the backup's).
    const juce::StringArray& remarks() const noexcept { return notes; }

    // A step the amplifier does not finish within this fails the run.
    static constexpr int stepTimeoutMs = 15000;

private:
    struct Step
    {
        juce::String what;                 // "preset 3", for progress and errors
        std::function<void()> begin;       // sends
        std::function<bool()> done;        // true once the amplifier confirmed it
        std::function<juce::String()> end; // after done: an error, or empty
    };

    juce::String startRun();
    void addPutBack (const juce::String& text, const juce::String& what);
    bool queueDrained() const;
    void timerCallback() override;
    void beginStep();
    void finish (const juce::String& error);
    // SessionListener
    void presetRecalled (const juce::String& name) override;
    void presetStored (int number, const juce::String& name) override;
    void wentOffline() override;

    osc::OscCom& session;
    Croot& tree;
    Listener& listener;
    std::weak_ptr<char> sessionAlive;
    std::vector<Step> steps;
    size_t current = 0;
    size_t putBackFrom = 0;  // the first step of putting the live state back
    juce::String liveFound;  // the live state when the run started
    juce::uint32 stepStartedAt = 0;
    bool running = false, cancelling = false, linkLost = false;
    bool recalledSeen = false;
    int storedSeen = 0;
    juce::String recalledName;
    juce::String failure;
    juce::StringArray notes;
};

// A backup on disk: live.tzv, preset-01.tzv ... preset-20.tzv and
// amplifier.json (name, model, serial, when, version, complete).
namespace backupfolder
{
struct Facts
{
    juce::String name, model, serial, version;
    bool complete = true;
    juce::String problem; // why it is incomplete
};

juce::String presetFileName (int number); // "preset-07.tzv"
// The folder may take a backup: missing (it is made) or empty.
juce::Result prepare (const juce::File& folder);
juce::Result writeText (const juce::File& folder, int number, const juce::String& text); // 0: live.tzv
juce::Result writeFacts (const juce::File& folder, const Facts& facts);
// amplifier.json's text (`when` is now).
juce::String factsText (const Facts& facts);

// Reads a whole backup: facts, and the texts there are (each checked as a
// preset). Fails naming the file that is missing or can't be read; a
// backup marked incomplete is refused unless `liveOnly`, which needs only
// live.tzv. `source` gives a file's text by its name (or fails).
using FileSource = std::function<juce::Result (const juce::String& fileName, juce::String& text)>;
juce::Result read (const FileSource& source, Facts& facts, AmpBackupSet& set, bool liveOnly);
juce::Result read (const juce::File& folder, Facts& facts, AmpBackupSet& set, bool liveOnly);
} // namespace backupfolder
