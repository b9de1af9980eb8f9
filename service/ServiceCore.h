// The service's side of the amplifier, on the message thread: it holds the
// session, answers its connection question itself, keeps the tree and the
// shared state current, announces changes, and carries out the API's edits
// through the session's queue.
#pragma once

#include "link/AmpBackup.h"
#include "link/HidPlatform.h"
#include "link/OscCom.h"
#include "model/Cnode.h"
#include "service/AmpState.h"
#include "service/BackupArchive.h"
#include "service/EventHub.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace service
{
// What a route answers: status, body, content type.
struct ApiReply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

ApiReply errorReply (int status, const std::string& message);

// Echoes an edit waits for; any thread may wait, the message thread fills it.
class Confirmation
{
public:
    // True when every awaited echo came within timeoutMs.
    bool wait (int timeoutMs);

private:
    friend class ServiceCore;
    void arrived (const std::string& address);
    void add (const std::string& address);
    bool waitingFor (const std::string& address);

    std::mutex lock;
    std::condition_variable ready;
    std::set<std::string> pending;
};

// An edit that was started: either answered at once (`reply`) or waiting for
// the amplifier (`confirmation`, then `reply` holds what to answer when it came).
struct StartedEdit
{
    ApiReply reply;
    std::shared_ptr<Confirmation> confirmation;
    std::string sentLine; // a node edit: the line as sent
};

// A backup or restore under way, as the HTTP thread that asked waits for it.
class TransferJob
{
public:
    // True once it ended within timeoutMs.
    bool wait (int timeoutMs);
    // After wait: an empty error when it went through.
    std::string error;
    BackupFiles files;  // a backup's files
    std::string remarks;

private:
    friend class ServiceCore;
    void end (const std::string& e);
    std::mutex lock;
    std::condition_variable ready;
    bool ended = false;
};

// Told by the core, on the message thread, of what the amplifier said.
class CoreWatcher
{
public:
    virtual ~CoreWatcher() = default;
    // A node took values from the amplifier (also when they did not change).
    virtual void nodeArrived (const std::string& address, const std::string& line) = 0;
    // The amplifier's facts changed (name, model, online, lock, mode,
    // preset names, the preset recalled).
    virtual void factsChanged() = 0;
    // New meter levels or lamps.
    virtual void metersChanged() = 0;
};

class ServiceCore : private SessionListener,
                    private AmpTransfer::Listener,
                    private MeterListener,
                    private juce::ChangeListener,
                    private SessionPrompts,
                    private juce::Timer
{
public:
    // The core keeps its own tree, starting from the built-in settings; its
    // events name the amplifier by the state's id.
    ServiceCore (std::unique_ptr<HidPlatform> platform, AmpState& state, EventHub& events);
    ~ServiceCore() override;

    // All of these run on the message thread.
    // PUT /api/v1/node/PATH: values as text (or the node's whole line). A
    // number outside its range is clamped, or with `refuseOutOfRange` refused.
    StartedEdit putNode (const std::string& path, const std::string& text, bool refuseOutOfRange = false);
    // PUT /api/v1/settings: a preset file's text.
    StartedEdit putSettings (const std::string& text);
    StartedEdit recallPreset (int number);
    StartedEdit storePreset (int number, const std::string& name);
    // GET /api/v1/settings.
    std::string settingsText();
    // POST .../backup and PUT .../restore: the job, or none and why when the
    // run can't start (nothing was sent then).
    struct StartedTransfer
    {
        std::shared_ptr<TransferJob> job;
        ApiReply refused;
    };
    StartedTransfer startBackup();
    struct RestoreChoice
    {
        bool presets = true, live = true, otherModel = false;
    };
    StartedTransfer startRestore (const BackupFiles& files, RestoreChoice choice);
    // The service is stopping: a run under way puts the live state back and ends.
    void cancelTransfer();
    bool transferRunning() const { return transfer != nullptr && transfer->isRunning(); }

    void addWatcher (CoreWatcher& w) { watchers.push_back (&w); }
    void removeWatcher (CoreWatcher& w);
    // The address of every node that holds values.
    std::vector<std::string> nodeAddresses();

    // Meter events go out at most this often.
    static constexpr int meterEventMs = 100;

private:
    // SessionListener
    void showOffline() override;
    void showConnected (const juce::String& name, int model) override;
    void setPresetName (int number, const juce::String& name) override;
    void presetRecalled (const juce::String& name) override;
    void presetStored (int number, const juce::String& name) override;
    void setLockState (int code) override;
    void setAmpName (const juce::String& name) override;
    void wentOnline() override;
    void wentOffline() override;
    // MeterListener
    void setMeters (float inA, float inB, float outA, float outB) override;
    void setLeds (bool clipA, bool clipB, bool limitA, bool limitB) override;
    // ChangeListener: a node took values from the amplifier or a text.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // SessionPrompts: the service answers the session's questions itself.
    void acceptConnection (std::function<void (bool)> answer) override;
    void linkLost() override;
    // Timer: asks for the amplifier again while offline.
    void timerCallback() override;
    // AmpTransfer::Listener
    juce::String textRead (int number, const juce::String& text) override;
    void transferFinished (const juce::String& error, bool cancelled) override;
    // 409 while a backup or restore runs, else 200.
    ApiReply busyWithTransfer() const;

    bool isOnline() const;
    void tellWatchers(); // of changed facts
    void publishAmp();   // to the watchers and as an HTTP event
    void publishMeters (bool force);
    void echoArrived (const std::string& address);
    std::shared_ptr<Confirmation> awaiting (std::initializer_list<std::string> addresses);

    AmpState& state;
    EventHub& events;
    const std::string ampId;
    Croot tree;
    std::unique_ptr<osc::OscCom> session;
    juce::String settingsTitle;
    juce::uint32 lastMeterEvent = 0;
    std::vector<std::weak_ptr<Confirmation>> confirmations;
    std::unique_ptr<AmpTransfer> transfer;
    std::shared_ptr<TransferJob> job;
    backupfolder::Facts backupFacts;
    bool restoring = false; // the transfer is a restore
    std::vector<CoreWatcher*> watchers;
};
} // namespace service
