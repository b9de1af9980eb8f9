// The OSC session: the confirmed, address-merging queue of outgoing
// messages, the initial pull, and the dispatch of every received message.
#pragma once

#include "model/OscPacket.h"
#include "link/SessionPrompts.h"
#include "link/UsbConnection.h"

#include <array>
#include <atomic>
#include <memory>

class Cnode;
class Croot;

// What the session tells whoever follows the amplifier and the connection
// (the Setup page, the edit controls, the service, the command-line tool):
// on the message thread, after the session has acted.
class SessionListener
{
public:
    virtual ~SessionListener() = default;
    /** The link is closed, or the session went offline: Connect waits for the amplifier. */
    virtual void showOffline() {}
    /** The amplifier announced itself ("/info"). */
    virtual void showConnected (const juce::String& name, int model) {}
    /** The name of preset `number` (1..20; 0: the preset the amplifier holds now). */
    virtual void setPresetName (int number, const juce::String& name) {}
    virtual void presetRecalled (const juce::String& name) {}
    virtual void presetStored (int number, const juce::String& name) {}
    /** The amplifier's lock: its code, 0 when unlocked. */
    virtual void setLockState (int code) {}
    /** The amplifier answered an unlock still locked: the code was wrong. */
    virtual void unlockRefused() {}
    virtual void setAmpName (const juce::String& name) {}
    /** The session went online: the connection was accepted; the pull is under way. */
    virtual void wentOnline() {}
    /** The session is offline: disconnected, announced again or lost. */
    virtual void wentOffline() {}
};

// What the session tells whoever shows the meters and lamps (the main
// control surface, the service): the levels from "/meter", the lamps from
// "/peaklimit", all off when the session goes offline.
class MeterListener
{
public:
    virtual ~MeterListener() = default;
    virtual void setMeters (float inA, float inB, float outA, float outB) = 0;
    virtual void setLeds (bool clipA, bool clipB, bool limitA, bool limitB) = 0;
};

namespace osc
{
// While it exists, its tree's nodes send through it.
class OscCom : public juce::Thread, public juce::MessageListener, public PacketSender
{
public:
    static constexpr int queueSize = 512;
    static constexpr int usbMessageTag = 0x13467925;
    // A network peer that has sent nothing for this long while online is asked for meters.
    static constexpr int peerQuietMs = 2000;

    // Serves the tree (its nodes send through this session while it exists);
    // the tree must outlive the session.
    OscCom (Croot& tree, std::unique_ptr<HidPlatform> platform);
    ~OscCom() override;

    // Takes a finished packet: merges it with a queued message of the same
    // address or appends it; false when it was dropped (not active, queue full).
    bool enqueue (OscPacketPtr packet);
    bool send (OscPacketPtr packet) override { return enqueue (std::move (packet)); }
    void queueFloat (const char* address, float value);
    void queueInt (const char* address, int value);
    void queueIntIntString (const char* address, int a, int b, const char* text);
    void queueAmpName (const char* name);
    void sendDirect (const char* address, int onlineState);
    void acknowledge (const char* address);

    void goOnline();
    // Asks the amplifier for every node under `from` that holds parameters
    // (the whole tree after connecting or a recall); each answer overwrites
    // the node and shows on the pages. Nothing is asked while not active.
    void pullState (Cnode& from);
    void goOffline();
    void connectionLost();
    // The connection, in one place. Online: the connection question was
    // answered yes; the session pulls the whole state and takes edits.
    // Offline: the user disconnected, the amplifier announced itself again,
    // or the link was lost. The listeners hear of each after the session
    // acted; going offline tells them even when the session was offline.
    void enterOnline();
    void enterOffline();
    bool isOnline() const noexcept { return connected; }
    // Asks whoever runs the session whether to connect to the amplifier that
    // announced itself; the session goes online when the answer is yes and
    // that question still waits for it (not after a lost link, nor once the
    // session is gone). While a question waits, another announcement asks
    // nothing more: the open question answers for it.
    void confirmConnect();
    bool connectionQuestionOpen() const noexcept { return questionWaiting != 0; }
    void requestReconnect();
    void pushAllSettings();

    // What the user asks of the amplifier (each does nothing while offline).
    // Recalls preset 1..20, named as the Setup page shows it.
    void recallPreset (int number, const juce::String& name);
    // Stores the amplifier's current state as preset 2..20 (1 is read-only) with this name and mode.
    void storePreset (int number, int mode, const juce::String& name);
    // Locks or unlocks with a four-character code, its first character in the lowest byte.
    void lock (int code);
    void unlock (int code);
    void rename (const juce::String& name);

    void addListener (SessionListener* listener) { listeners.add (listener); }
    // Expires with the session: a listener that may outlive it looks here first.
    std::weak_ptr<char> lifetimeToken() const { return lifetime; }
    void removeListener (SessionListener* listener) { listeners.remove (listener); }
    void setMeterListener (MeterListener* listener) noexcept { meterListener = listener; }
    // Who answers the connection question and hears of a lost link; without
    // one, no connection is accepted.
    void setPrompts (SessionPrompts* answerer) noexcept { prompts = answerer; }

    // Queue inspection.
    int queuedCount() const;
    // Whether the tree is still taking in the amplifier's state: a pull's
    // queries (messages without arguments) wait for their answers, or a
    // recall does, whose answer starts a pull.
    bool isPulling() const;
    juce::StringArray queuedAddresses() const; // head first
    // A copy of the queued packet at position i (0 = head).
    juce::MemoryBlock queuedPacket (int i) const;
    // Head and tail lie in the ring, every slot from head to tail holds a
    // packet and every other slot is empty.
    bool queueIsConsistent() const;

    // The transport's link state and its last search for the amplifier.
    int linkState() const noexcept { return usbConnection->getLinkState(); }
    UsbConnection::Search lastSearch() const noexcept { return usbConnection->lastSearch(); }

    // Taken online since the last goOffline: the queue accepts messages and
    // received messages other than "/info" are applied.
    bool isActive() const noexcept { return active; }
    void setActive (bool isNowActive) noexcept { active = isNowActive; }
    // 1 while the queue may transmit, 0 once the link is given up.
    int onlineState() const noexcept { return online; }
    void setOnlineState (int state) noexcept { online = state; }

    // "/meter" messages received since the meter request was last renewed.
    int metersSinceRenewal() const noexcept { return meterCount; }
    // Totals for measurements: heads handed to the transport, heads confirmed.
    int offerCount() const noexcept { return offers; }
    int confirmationCount() const noexcept { return confirmations; }
    // Marks each message's hops on this side of the link in the trace (nullptr: none).
    void setTrace (LinkTrace* t) noexcept
    {
        trace = t;
        usbConnection->setTrace (t);
    }

private:
    void run() override;
    void handleMessage (const juce::Message& message) override;
    void dispatch (const char* packet, int size);
    bool appendLocked (OscPacketPtr packet);
    bool store (OscPacketPtr packet);

    Croot& tree;
    TraceSlot trace { nullptr };
    std::atomic<bool> active { false };
    std::atomic<int> online { 0 };
    std::unique_ptr<UsbConnection> usbConnection;
    int meterCount = 0;
    std::atomic<int> offers { 0 }, confirmations { 0 };
    PacketSender* previousSender = nullptr;
    juce::ListenerList<SessionListener> listeners;
    bool connected = false;
    MeterListener* meterListener = nullptr;
    SessionPrompts* prompts = nullptr;
    // The connection question waiting for its answer (0: none), and a token
    // that expires with the session, for answers that come after it.
    int questionWaiting = 0;
    int questionsAsked = 0;
    std::shared_ptr<char> lifetime = std::make_shared<char>();

    std::array<OscPacketPtr, queueSize> sendQueue;
    int queueHead = 0;
    int queueTail = 0;
    std::atomic<bool> awaitingAck { false };
    int sendCount = 0;
    juce::int64 sentAt = 0;
    juce::CriticalSection queueLock;
};
} // namespace osc
