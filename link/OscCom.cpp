/*
 * Runs the OSC session with the amplifier: a ring of outgoing packets, a thread that sends them
 * one at a time, and a dispatcher for what comes back. The queue methods fill the ring, run()
 * hands its head to the transport, and the head stays there until an answer with its address
 * reaches acknowledge(). Incoming reports and the notice of a lost link arrive through
 * handleMessage on the message thread. An "/info" leads to a question to the user, and only a yes
 * brings the session online. The ring and its indices are shared between threads under queueLock.
 */
#include "link/OscCom.h"
#include "link/LinkTrace.h"
#include "model/Nodes.h"
#include "model/TextBytes.h"

#include <osc/OscReceivedElements.h>

#include <cstring>


namespace
{
// True for any text that merely begins with the prefix, so "/preset" also takes in "/preset/name"
// and "/preset/load".
bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}
} // namespace

namespace osc
{
// The transport must exist before the thread starts, because run() uses it from its first pass.
// The tree's former sender is kept for the destructor, which puts it back only if no other sender
// has taken over since.
OscCom::OscCom (Croot& served, std::unique_ptr<HidPlatform> platform)
    : juce::Thread ("OSC connection"), tree (served)
{
    usbConnection = std::make_unique<UsbConnection> (this, usbMessageTag, std::move (platform));
    previousSender = tree.sendThrough (this);
    startThread();
}

OscCom::~OscCom()
{
    // The session thread goes first: it hands packets to the transport, so
    // the transport must outlive it. It checks for the stop request inside
    // its waits, so it ends within a few milliseconds and never while
    // holding the queue lock.
    if (tree.sender() == this)
        tree.sendThrough (previousSender);
    stopThread (1000);
    usbConnection.reset();
}

// Call with queueLock held. One slot always stays free, since head equal to tail means empty; the
// ring thus holds queueSize - 1 packets. On a full ring the packet is dropped and the result is
// false.
bool OscCom::appendLocked (OscPacketPtr packet)
{
    const int next = (queueTail + 1) % queueSize;
    if (next == queueHead)
        return false; // full: the tail never overruns the head
    sendQueue[(size_t) queueTail] = std::move (packet);
    queueTail = next;
    return true;
}

// Refuses packets until goOnline() has set `active`, and again after goOffline(). The result tells
// whether the packet was queued or merged, not whether it was sent.
bool OscCom::enqueue (OscPacketPtr packet)
{
    if (! active || packet == nullptr)
        return false;
    const bool stored = store (std::move (packet));
    notify(); // the session thread picks it up now rather than at its next poll
    return stored;
}

bool OscCom::store (OscPacketPtr packet)
{
    const juce::ScopedLock lock (queueLock);
    const char* address = packet->address();
    // Searches from the newest packet back to the head for one with the same address and puts the
    // new one in its place, so a quickly turned control sends its latest value only.
    // "/preset/name" is left out: the twenty requests of goOnline() share that address and would
    // shrink to one.
    if (queueHead != queueTail && std::strcmp (address + 1, "preset/name") != 0)
    {
        int i = queueTail;
        do
        {
            i = (i + queueSize - 1) % queueSize;
            auto& slot = sendQueue[(size_t) i];
            if (slot != nullptr && std::strcmp (slot->address(), address) == 0)
            {
                // A head that has gone out keeps its place: its echo would
                // otherwise remove the new values unsent.
                if (i == queueHead && (awaitingAck || sendCount > 0))
                    break;
                slot = std::move (packet);
                return true;
            }
        } while (i != queueHead);
    }
    return appendLocked (std::move (packet));
}

void OscCom::queueFloat (const char* address, float value)
{
    auto p = std::make_unique<OscPacket>();
    p->stream << osc::BeginMessage (address) << value << osc::EndMessage;
    enqueue (std::move (p));
}

void OscCom::queueInt (const char* address, int value)
{
    auto p = std::make_unique<OscPacket>();
    p->stream << osc::BeginMessage (address) << (osc::int32) value << osc::EndMessage;
    enqueue (std::move (p));
}

// Used for the preset messages. Two "/preset/load" still waiting merge into the later one, whereas
// "/preset/name" requests are all kept.
void OscCom::queueIntIntString (const char* address, int a, int b, const char* text)
{
    auto p = std::make_unique<OscPacket>();
    p->stream << osc::BeginMessage (address) << (osc::int32) a << (osc::int32) b << text << osc::EndMessage;
    enqueue (std::move (p));
}

void OscCom::queueAmpName (const char* name)
{
    auto p = std::make_unique<OscPacket>();
    p->stream << osc::BeginMessage ("/ampname") << name << osc::EndMessage;
    enqueue (std::move (p));
}

// Sends past the queue, without waiting for an echo or repeating an unanswered message. Nothing
// goes out unless the state passed in is 1. When the transport takes the packet at none of three
// attempts, it is given up after about 30 ms of sleep on the calling thread.
void OscCom::sendDirect (const char* address, int onlineState)
{
    OscPacket p;
    p.stream << osc::BeginMessage (address) << osc::EndMessage;
    if (onlineState != 1)
        return;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (usbConnection->sendPacket (p.data(), p.size()))
            return;
        juce::Thread::sleep (10);
    }
}

// Removes the head if the answer carries its address; any other answer leaves the queue as it is.
// Clearing sendCount gives the next message its full number of attempts.
void OscCom::acknowledge (const char* address)
{
    const juce::ScopedLock lock (queueLock);
    if (queueHead == queueTail)
        return;
    auto& head = sendQueue[(size_t) queueHead];
    if (head == nullptr || std::strcmp (head->address() + 1, address + 1) != 0)
        return;
    head.reset();
    queueHead = (queueHead + 1) % queueSize;
    awaitingAck = false;
    sendCount = 0;
    ++confirmations;
    traceHop (trace, LinkTrace::confirmed);
    notify(); // ends the wait for the echo at once
}

void OscCom::run()
{
    while (! threadShouldExit())
    {
        // A network peer gives no sign when it goes away. Online, it streams
        // meters; once it has been quiet for a while the meters are asked
        // for, and that request, like any message, ends the session as a
        // lost link when it goes unanswered four times.
        if (online == 1 && usbConnection->isPeer() && queuedCount() == 0
            && usbConnection->msSinceLastReport() > (juce::uint32) peerQuietMs)
            queueFloat ("/meter", 10.0f);
        // A device on a cable that failed was unplugged: the session ends
        // at once, as when its echoes stay away.
        if (usbConnection->takeDeviceLost() && online == 1)
        {
            // Cleared before the message thread hears of it, so that no pass in between sends
            // anything more. The -1 message makes handleMessage call connectionLost().
            online = 0;
            postMessage (new MyMessage (-1, {}));
        }

        bool handedOver = false;
        {
            const juce::ScopedLock lock (queueLock);
            // The head is only looked at here, never removed. Without an echo, the next pass sends
            // the same packet again.
            if (queueHead != queueTail && online == 1 && usbConnection->getLinkState() > 0)
            {
                // Each hand-over adds one: after four of them, each waited on for up to 500 ms,
                // the count is 4 and this pass ends the session. A silent link is thus given up
                // after roughly two seconds.
                if (sendCount > 3)
                {
                    online = 0;
                    postMessage (new MyMessage (-1, {}));
                }
                else
                {
                    const auto& head = sendQueue[(size_t) queueHead];
                    // A refusal by the transport does not count as an attempt; the head is offered
                    // again on a later pass.
                    if (usbConnection->sendPacket (head->data(), head->size()))
                    {
                        awaitingAck = true;
                        sentAt = juce::Time::currentTimeMillis();
                        ++sendCount;
                        ++offers;
                        traceHop (trace, LinkTrace::handedOver);
                        handedOver = true;
                    }
                    else
                        awaitingAck = false;
                }
            }
        }
        // The wait is cut into 2 ms pieces, so that an echo, a stop request or the time limit is
        // noticed soon. After a time-out awaitingAck remains set, and a late echo can still remove
        // the head.
        while (awaitingAck && juce::Time::currentTimeMillis() - sentAt <= 500 && ! threadShouldExit())
            wait (2);
        // After an echo the next message goes at once; otherwise poll again in
        // 2 ms. An empty queue is only looked at again when enqueue wakes the thread.
        if (! handedOver || awaitingAck)
            wait (queuedCount() == 0 ? 50 : 2);
    }
}

void OscCom::goOnline()
{
    // Needs an open link, and `online` already at 1, or sendDirect would leave out "/online".
    // `active` is set before the first request because enqueue and pullState do nothing without
    // it.
    if (usbConnection->getLinkState() <= 0)
        return;
    sendDirect ("/online", online);
    active = true;
    {
        const juce::ScopedLock lock (queueLock);
        sendCount = 0;
    }
    // The order here is the order on the wire: first the state of every parameter node, then the
    // preset names 1 to 20, last the request for meters.
    pullState (tree);
    for (int n = 1; n <= 20; ++n)
        queueIntIntString ("/preset/name", n, 0, "DUMMY");
    queueFloat ("/meter", 10.0f);
}

// Asks for the value of each parameter node under `from` by sending its address without arguments;
// isPulling() recognises the requests by that. The lock is held for the whole walk, so nothing
// from another thread lands between them.
void OscCom::pullState (Cnode& from)
{
    if (! active)
        return;
    {
        // Queries are appended, never merged: an edit queued before them
        // still goes out, and the answer then carries what it set.
        const juce::ScopedLock lock (queueLock);
        from.forEachParamNode ([this] (Cnode* node) {
            auto p = std::make_unique<OscPacket>();
            p->stream << osc::BeginMessage (node->getAddress()) << osc::EndMessage;
            appendLocked (std::move (p));
        });
    }
    notify();
}

void OscCom::goOffline()
{
    connected = false;
    // "/offline" has to go out before the link is closed, and while `online` is still 1. When the
    // link was lost, run() has already set it to 0 and this part is skipped.
    if (online == 1)
    {
        sendDirect ("/offline", online);
        usbConnection->closeLink();
        online = 0;
        listeners.call ([] (SessionListener& l) { l.showOffline(); });
    }
    active = false;
    {
        // Unsent packets are discarded, so a later session doesn't start with old edits. Slots are
        // emptied one by one, since queueIsConsistent() expects null outside the queued range.
        const juce::ScopedLock lock (queueLock);
        while (queueHead != queueTail)
        {
            sendQueue[(size_t) queueHead].reset();
            queueHead = (queueHead + 1) % queueSize;
        }
        awaitingAck = false;
        sendCount = 0;
    }
    if (meterListener != nullptr)
    {
        // The last values would otherwise stay on the meters, as no more reports arrive to change
        // them.
        meterListener->setMeters (0.0f, 0.0f, 0.0f, 0.0f);
        meterListener->setLeds (false, false, false, false);
    }
}

// Reached by the -1 message from run(), or by a "/power" report saying "OFF". In the second case
// `online` is still 1, so goOffline() also sends "/offline" and closes the link.
void OscCom::connectionLost()
{
    questionWaiting = 0; // an answer to a question asked before counts no more
    enterOffline();
    if (prompts != nullptr)
        prompts->linkLost();
    usbConnection->linkLost();
    listeners.call ([] (SessionListener& l) { l.showOffline(); });
    online = 0;
}

void OscCom::confirmConnect()
{
    // The amplifier may announce itself again while the user is still thinking; one open question
    // is enough.
    if (prompts == nullptr || questionWaiting != 0)
        return;
    // Questions are numbered from 1, and 0 means none is open. If the link is lost during question
    // 1 and question 2 is then asked, a late answer to 1 doesn't match and is ignored.
    const int question = questionWaiting = ++questionsAsked;
    prompts->acceptConnection ([this, session = std::weak_ptr<char> (lifetime), question] (bool yes) {
        if (session.expired() || questionWaiting != question)
            return; // the session is gone, or its link was lost meanwhile
        questionWaiting = 0;
        // An amplifier unplugged meanwhile (before it was ever online) has
        // closed the link: there is nothing to connect to.
        if (! yes || usbConnection->getLinkState() <= 0)
            return;
        if (active)
            enterOffline();
        // Must come before enterOnline(): "/online" and the queued requests go out only in this
        // state.
        online = 1;
        enterOnline();
    });
}

void OscCom::enterOnline()
{
    if (connected || linkState() <= 0)
        return;
    goOnline();
    if (linkState() > 0)
        setOnlineState (1);
    // Set after goOnline() has queued its requests; from here on recallPreset, storePreset, lock,
    // unlock and rename take effect.
    connected = true;
    listeners.call ([] (SessionListener& l) { l.wentOnline(); });
}

void OscCom::enterOffline()
{
    if (connected)
    {
        goOffline();
        connected = false;
    }
    // Told even if the session was not connected, so listeners must accept it more than once in a
    // row.
    listeners.call ([] (SessionListener& l) { l.wentOffline(); });
}

void OscCom::recallPreset (int number, const juce::String& name)
{
    // The text is written into the packet before this returns, so the pointer into `name` need not
    // live longer.
    if (connected && number >= 1 && number <= 20)
        queueIntIntString ("/preset/load", number, 0, name.toRawUTF8());
}

void OscCom::storePreset (int number, int mode, const juce::String& name)
{
    // Starts at 2, unlike recallPreset: preset 1 can be loaded but not overwritten from here.
    if (connected && number >= 2 && number <= 20)
        queueIntIntString ("/preset/save", number, mode, name.toRawUTF8());
}

void OscCom::lock (int code)
{
    if (connected)
        queueInt ("/lock", code);
}

void OscCom::unlock (int code)
{
    if (connected)
        queueInt ("/unlock", code);
}

void OscCom::rename (const juce::String& name)
{
    if (connected)
        queueAmpName (name.toRawUTF8());
}

void OscCom::requestReconnect()
{
    // Stops run() from sending before the transport is asked to connect anew.
    online = 0;
    usbConnection->requestReconnect();
}

void OscCom::pushAllSettings()
{
    tree.forEachParamNode ([] (Cnode* node) { node->sendToDevice (node->getAddress()); });
}

int OscCom::queuedCount() const
{
    const juce::ScopedLock lock (queueLock);
    // Adding queueSize keeps the difference positive once the tail has wrapped: with 8 slots, head
    // 7 and tail 1, (1 - 7 + 8) % 8 is 2.
    return (queueTail - queueHead + queueSize) % queueSize;
}

// True while answers that will change the shown state are still due. A waiting "/preset/load"
// counts because its answer sets off a full pullState(). The preset name requests carry arguments
// and don't count.
bool OscCom::isPulling() const
{
    const juce::ScopedLock lock (queueLock);
    for (int i = queueHead; i != queueTail; i = (i + 1) % queueSize)
    {
        const auto& p = sendQueue[(size_t) i];
        if (std::strcmp (p->address(), "/preset/load") == 0)
            return true;
        try
        {
            if (osc::ReceivedMessage (osc::ReceivedPacket (p->data(), (osc::osc_bundle_element_size_t) p->size())).ArgumentCount() == 0)
                return true;
        }
        catch (const osc::Exception&)
        {
        }
    }
    return false;
}

juce::StringArray OscCom::queuedAddresses() const
{
    const juce::ScopedLock lock (queueLock);
    juce::StringArray addresses;
    for (int i = queueHead; i != queueTail; i = (i + 1) % queueSize)
        addresses.add (sendQueue[(size_t) i]->address());
    return addresses;
}

// Index 0 is the head. The bytes are copied, so the result stays valid after the packet has been
// confirmed and freed.
juce::MemoryBlock OscCom::queuedPacket (int index) const
{
    const juce::ScopedLock lock (queueLock);
    if (index < 0 || index >= (queueTail - queueHead + queueSize) % queueSize)
        return {};
    const auto& p = sendQueue[(size_t) ((queueHead + index) % queueSize)];
    return juce::MemoryBlock (p->data(), (size_t) p->size());
}

bool OscCom::queueIsConsistent() const
{
    const juce::ScopedLock lock (queueLock);
    if (queueHead < 0 || queueHead >= queueSize || queueTail < 0 || queueTail >= queueSize)
        return false;
    const int count = (queueTail - queueHead + queueSize) % queueSize;
    for (int i = 0; i < queueSize; ++i)
    {
        // A slot must hold a packet exactly when its distance from the head, counted around the
        // ring, is below the count. With 8 slots, head 7 and count 2, those are slots 7 and 0.
        const bool queued = (i - queueHead + queueSize) % queueSize < count;
        if (queued != (sendQueue[(size_t) i] != nullptr))
            return false;
    }
    return true;
}

void OscCom::handleMessage (const juce::Message& message)
{
    const auto* m = dynamic_cast<const MyMessage*> (&message);
    if (m == nullptr)
        return;
    traceHop (trace, LinkTrace::dispatched);
    // A message without data is a notice, not a report, and only the tag -1 has an effect.
    if (m->packetBlock.isEmpty())
    {
        if (m->messageTag == -1)
            connectionLost();
        return;
    }
    // Four leading bytes are skipped and the next 64 parsed, so a block below 68 bytes would be
    // read past its end.
    if (m->packetBlock.getSize() < 68)
        return;
    dispatch (static_cast<const char*> (m->packetBlock.getData()) + 4, 64);
}

// Matches the address against fixed prefixes first and the parameter tree last. Arguments are
// extracted up to EndMessage, which throws on a wrong type or a surplus argument, before listeners
// hear of them. While the session is not active, only "/info" is looked at.
void OscCom::dispatch (const char* data, int size)
{
    juce::String infoName;
    int infoModel = -1;
    bool gotInfo = false;

    try
    {
        osc::ReceivedPacket packet (data, size);
        if (! packet.IsMessage())
            return;
        osc::ReceivedMessage message (packet);
        const char* address = message.AddressPattern();
        const int argc = (int) message.ArgumentCount();
        auto args = message.ArgumentStream();

        if (active)
        {
            bool acks = false;
            bool recalled = false;
            const char* ackAddress = address;

            if (startsWith (address, "/meter"))
            {
                if (argc != 4)
                    return;
                float a, b, c, d;
                args >> a >> b >> c >> d >> osc::EndMessage;
                if (meterListener != nullptr)
                    meterListener->setMeters (a, b, c, d);
                // The request is renewed on every 51st report, when the count passes 50, and
                // counting starts over.
                if (++meterCount > 50)
                {
                    queueFloat ("/meter", 10.0f);
                    meterCount = 0;
                }
                // A streamed report also serves as the echo of a "/meter" request at the head, as
                // both have the same address.
                acks = true;
            }
            else if (startsWith (address, "/peaklimit"))
            {
                if (argc != 4)
                    return;
                osc::int32 a, b, c, d;
                args >> a >> b >> c >> d >> osc::EndMessage;
                if (meterListener != nullptr)
                    meterListener->setLeds (a > 0, b > 0, c > 0, d > 0);
            }
            else if (startsWith (address, "/gain"))
            {
                if (argc != 4)
                    return;
                float a, b;
                osc::int32 c, d;
                args >> a >> b >> c >> d >> osc::EndMessage;
                acks = true;
            }
            else if (startsWith (address, "/preset"))
            {
                if (argc != 3)
                    return;
                osc::int32 n, other;
                const char* name;
                args >> n >> other >> name >> osc::EndMessage;
                const char* rest = address + 7;
                const auto text = textFromBytes (name);
                if (std::strcmp (rest, "/name") == 0)
                {
                    if (n != 0)
                        listeners.call ([&] (SessionListener& l) { l.setPresetName (n, text); });
                }
                else if (std::strcmp (rest, "/load") == 0)
                    listeners.call ([&] (SessionListener& l) { l.presetRecalled (text); });
                else if (std::strcmp (rest, "/save") == 0)
                    listeners.call ([&] (SessionListener& l) { l.presetStored (n, text); });
                // The amplifier now holds the recalled preset: every page
                // must show it, so its whole state is read again.
                recalled = std::strcmp (rest, "/load") == 0;
                acks = true;
            }
            else if (startsWith (address, "/lock"))
            {
                if (argc != 1)
                    return;
                osc::int32 code;
                args >> code >> osc::EndMessage;
                // The answer to an unlock waiting at the head of the queue
                // that still carries a code: the amplifier refused it.
                const auto heads = queuedAddresses();
                // Works on a copy of the addresses, so queueLock is free again when the listeners
                // are called.
                const bool answersUnlock = awaitingAck && heads.size() > 0 && heads[0] == "/unlock";
                listeners.call ([code] (SessionListener& l) { l.setLockState (code); });
                if (answersUnlock && code != 0)
                    listeners.call ([] (SessionListener& l) { l.unlockRefused(); });
                acks = true;
                // The answer to an unlock comes back as "/lock". Without this change of address
                // the "/unlock" at the head would never be confirmed and would be sent until the
                // link counts as lost.
                ackAddress = answersUnlock ? "/unlock" : "/lock";
            }
            else if (startsWith (address, "/speaker"))
            {
                if (argc != 1)
                    return;
                tree.speaker->applyMessage (args);
                acks = true;
            }
            else if (startsWith (address, "/ampname"))
            {
                if (argc != 1)
                    return;
                const char* name;
                args >> name >> osc::EndMessage;
                const auto text = textFromBytes (name);
                listeners.call ([&] (SessionListener& l) { l.setAmpName (text); });
                acks = true;
            }
            else if (startsWith (address, "/power"))
            {
                if (argc != 1)
                    return;
                const char* state;
                args >> state >> osc::EndMessage;
                if (std::strcmp (state, "OFF") == 0 && online == 1)
                    connectionLost();
            }
            else if (std::strcmp (address, "/info") == 0)
            {
                // handled below, in every state
            }
            else if (address[0] == '/')
            {
                // A node whose address begins with one of the prefixes above never gets here; its
                // branch above takes the message.
                Cnode* node = tree.findNode (address + 1);
                if (node == nullptr)
                    return;
                node->applyMessage (args);
                acks = true;
            }

            // Reports arriving while nothing waits for an echo leave the queue alone.
            if (acks && awaitingAck)
                acknowledge (ackAddress);
            // Comes after the acknowledgement, so the "/preset/load" has left the head before the
            // queries line up.
            if (recalled)
                pullState (tree);
        }

        if (std::strcmp (address, "/info") == 0 && argc == 3)
        {
            auto info = message.ArgumentStream();
            const char* name;
            const char* second;
            osc::int32 model;
            info >> name >> second >> model >> osc::EndMessage;
            infoName = textFromBytes (name);
            infoModel = model;
            gotInfo = true;
        }
    }
    catch (const osc::Exception&)
    {
        return; // malformed or wrongly typed: dropped without effect
    }

    // Kept outside the try block, so that an OSC exception can only stem from parsing, and the
    // question is asked only for a complete "/info".
    if (gotInfo)
    {
        listeners.call ([&] (SessionListener& l) { l.showConnected (infoName, infoModel); });
        confirmConnect();
    }
}
} // namespace osc
