/*
 * Plays the device end of a HID link inside the process. Reports from the host enter one queue;
 * the amplifier's thread takes them out, decodes the OSC message, reads or changes the parameter
 * tree and presets, and queues an answer for the way back. Answers that are due move to a second
 * queue, where hostRead waits for them. Two mutexes split the state: stateLock covers the tree,
 * name, presets and lock code, queueLock the queues. Where both are held, stateLock is taken
 * first, an order new code must keep. The classes at the end put the amplifier behind the HID
 * interfaces.
 */
#include "link/VirtualAmplifier.h"
#include "link/LinkTrace.h"
#include "model/Nodes.h"
#include "model/TextBytes.h"
#include "model/PresetText.h"

#include <osc/OscReceivedElements.h>

#include <cmath>
#include <cstring>

namespace
{
// Indexed by model, which the constructor limits to 0 to 2; a new entry here needs that limit
// raised too.
const char* const modelNames[] = { "TZV1000", "TZV2000", "TZV3000" };

juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }
} // namespace

// Gives all 20 presets the same starting state, the built-in settings as the tree writes them
// back, so loading a preset that was never saved returns to those settings.
VirtualAmplifier::VirtualAmplifier (int modelNumber, const juce::String& ampName)
    : juce::Thread ("virtual amplifier"), model (juce::jlimit (0, 2, modelNumber)),
      tree (std::make_unique<Croot>()), name (ampName)
{
    tree->buildAddresses();
    readPresetText (builtinSettingsText, *tree);
    const auto initial = presetDataLines (*tree).joinIntoString ("\n");
    for (int i = 1; i <= 20; ++i)
    {
        presetNames.add (i == 1 ? "INIT_DATA" : "PRESET " + juce::String (i).paddedLeft ('0', 2));
        presetStates.add (initial);
    }
    // Comes last because run() uses the tree, the presets and the queues from its first pass.
    startThread();
}

VirtualAmplifier::~VirtualAmplifier()
{
    // The thread works on the members, so it has to end before they are destroyed. It looks at the
    // exit flag once a pass, about every millisecond, so the two seconds allowed below are ample.
    signalThreadShouldExit();
    toHost.notify_all();
    stopThread (2000);
}

// Copies the report before queueing it, so the caller may reuse its buffer at once. The buffer
// must hold hidReportSize bytes.
void VirtualAmplifier::hostWrite (const uint8_t* report)
{
    Report r;
    std::memcpy (r.data(), report, hidReportSize);
    std::lock_guard<std::mutex> lock (queueLock);
    incoming.push (r, nowMs());
}

// The flag stays set until a hostRead uses it up, so an interruption that arrives just before the
// read begins still ends that read.
void VirtualAmplifier::interruptHostRead()
{
    std::lock_guard<std::mutex> lock (queueLock);
    readInterrupted = true;
    toHost.notify_all();
}

void VirtualAmplifier::setFaults (const LinkFaults& faults, juce::int64 seed)
{
    std::lock_guard<std::mutex> lock (queueLock);
    incoming.setFaults (faults, seed);
    // The other direction gets the next seed, so the two pipes do not start from the same one, yet
    // both follow from the single seed given.
    outgoing.setFaults (faults, seed + 1);
}

FaultCounts VirtualAmplifier::faultsToAmplifier()
{
    std::lock_guard<std::mutex> lock (queueLock);
    return incoming.counts();
}

FaultCounts VirtualAmplifier::faultsToHost()
{
    std::lock_guard<std::mutex> lock (queueLock);
    return outgoing.counts();
}

// Returns 1 with a report copied out, or 0 on a timeout or an interruption. A waiting report wins
// over an interruption: it is delivered and the flag is cleared all the same.
int VirtualAmplifier::hostRead (uint8_t* report, int timeoutMs)
{
    std::unique_lock<std::mutex> lock (queueLock);
    toHost.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return ! deliverable.empty() || readInterrupted; });
    readInterrupted = false;
    if (deliverable.empty())
        return 0;
    std::memcpy (report, deliverable.front().data(), hidReportSize);
    deliverable.pop_front();
    return 1;
}

// Joins the queue behind the answers already there. It bypasses reply(), so swallowEchoes does not
// hold it back, but the faults set for this direction still apply.
void VirtualAmplifier::injectReport (const Report& report)
{
    std::lock_guard<std::mutex> lock (queueLock);
    outgoing.push (report, nowMs());
}

void VirtualAmplifier::sendMalformedReports()
{
    Report r {};
    // Byte 1 of a report is the payload length and the payload starts at byte 2; 62 is the longest
    // length run() accepts, so 63 is one too many.
    r[1] = 63; // length too large
    r[2] = '/';
    injectReport (r);
    r = {};
    r[1] = 8; // does not start with "/"
    std::memcpy (&r[2], "#bundle", 8);
    injectReport (r);
    r = {};
    r[1] = 8; // an address with no type tags oscpack accepts
    std::memcpy (&r[2], "/x\0\0zzzz", 8);
    injectReport (r);
    r = {};
    r[1] = 12; // an address no node has
    std::memcpy (&r[2], "/nowhere\0\0\0\0", 12);
    r[10] = ',';
    injectReport (r);
    r = {};
    r[1] = 62; // read but not a multiple of 4
    r[2] = '/';
    injectReport (r);
}

bool VirtualAmplifier::loadState (const juce::String& presetText)
{
    {
        // The text is tried on a scratch tree first, because a read that fails halfway could leave
        // the real tree partly changed. This also keeps the trial parse outside stateLock.
        Croot check;
        check.buildAddresses();
        if (! readPresetText (presetText, check).wasOk())
            return false;
    }
    std::lock_guard<std::mutex> lock (stateLock);
    return readPresetText (presetText, *tree).wasOk();
}

juce::String VirtualAmplifier::stateLines()
{
    std::lock_guard<std::mutex> lock (stateLock);
    return presetDataLines (*tree).joinIntoString ("\n");
}

juce::String VirtualAmplifier::getName()
{
    std::lock_guard<std::mutex> lock (stateLock);
    return name;
}

int VirtualAmplifier::getLockCode()
{
    std::lock_guard<std::mutex> lock (stateLock);
    return lockCode;
}

juce::String VirtualAmplifier::getPresetName (int number)
{
    std::lock_guard<std::mutex> lock (stateLock);
    // Presets count from 1 here and from 0 in the arrays. An out-of-range number gives an empty
    // string, as juce::StringArray does.
    return presetNames[number - 1];
}

// Each pass moves at most one report each way, handles the one that came in, then sends meters if
// they are due. The queue lock is released before process(), since reply() takes it again and the
// mutex is not recursive.
void VirtualAmplifier::run()
{
    while (! threadShouldExit())
    {
        Report in {};
        bool haveInput = false;
        {
            std::lock_guard<std::mutex> lock (queueLock);
            const auto now = nowMs();
            haveInput = incoming.pop (in, now);
            Report out;
            if (outgoing.pop (out, now))
            {
                // An answer queued during this pass is popped on a later one at the earliest, so
                // the host never sees it within the same pass.
                deliverable.push_back (out);
                traceHop (trace, LinkTrace::amplifierSent);
                toHost.notify_all();
            }
        }
        if (haveInput)
        {
            traceHop (trace, LinkTrace::amplifierTook);
            // Counted before the checks below, so malformed reports count as received.
            ++received;
            const int length = in[1];
            // The length must be a positive multiple of 4, as OSC pads its elements, and fit the
            // report: 60 passes, 62 does not. The leading slash also guarantees process() an
            // address of at least one character.
            if (length <= 62 && length > 0 && length % 4 == 0 && in[2] == '/')
                process (in.data() + 2, length);
        }
        sendMeters();
        wait (1);
    }
}

void VirtualAmplifier::reply (const char* data, int size)
{
    // Meters go out through here too, so swallowEchoes silences them along with the answers. A
    // message over 62 bytes is dropped whole, as there is no splitting across reports.
    if (swallowEchoes || size > 62)
        return;
    Report r {};
    r[1] = (uint8_t) size;
    std::memcpy (&r[2], data, (size_t) size);
    std::lock_guard<std::mutex> lock (queueLock);
    outgoing.push (r, nowMs());
}

// Runs on the amplifier's thread, like process(), so the meter times and the phase need no lock.
void VirtualAmplifier::sendMeters()
{
    const auto now = nowMs();
    if (now >= meterUntil || now < nextMeter)
        return;
    nextMeter = now + 50;
    // At one message per 50 ms, a step of 0.15 radians takes about 42 messages, or 2.1 seconds,
    // for a full swing.
    phase += 0.15;
    OscPacket p;
    // Swings from 0.05 to 0.95: with the sine at -1 the bracket is 0, at +1 it is 2, and 0.05 +
    // 0.45 * 2 = 0.95. The offsets keep the four levels from moving together.
    const auto level = [this] (double offset) { return (float) (0.05 + 0.45 * (1.0 + std::sin (phase + offset))); };
    p.stream << osc::BeginMessage ("/meter") << level (0.0) << level (0.7) << level (1.9) << level (2.6)
             << osc::EndMessage;
    reply (p.data(), p.size());
    if (now >= nextPeak)
    {
        nextPeak = now + 1000;
        OscPacket l;
        const bool peak = std::sin (phase) > 0.9;
        l.stream << osc::BeginMessage ("/peaklimit") << (osc::int32) peak << (osc::int32) 0
                 << (osc::int32) 0 << (osc::int32) peak << osc::EndMessage;
        reply (l.data(), l.size());
    }
}

void VirtualAmplifier::setSettingListener (std::function<void (const juce::String& line)> listener)
{
    std::lock_guard<std::mutex> lock (stateLock);
    settingListener = std::move (listener);
}

// Reading a wrong argument type, a missing argument or an extra one throws, and the catch below
// drops the message without an answer. Branches that parse arguments here do so before they change
// any state.
void VirtualAmplifier::process (const uint8_t* payload, int length)
{
    try
    {
        osc::ReceivedPacket packet ((const char*) payload, length);
        if (! packet.IsMessage())
            return;
        osc::ReceivedMessage m (packet);
        const std::string address = m.AddressPattern();
        const int argc = (int) m.ArgumentCount();
        OscPacket out;
        auto& s = out.stream;

        // Held to the end of the message, including the call to the setting listener. A listener
        // must therefore not call back into getName(), stateLines() or the other methods that take
        // this lock.
        std::lock_guard<std::mutex> lock (stateLock);
        if (address == "/info" && argc == 0)
            s << osc::BeginMessage ("/info") << name.toRawUTF8() << modelNames[model] << (osc::int32) model << osc::EndMessage;
        else if (address == "/online" || address == "/offline")
            return;
        else if (address == "/meter")
        {
            float seconds = 10.0f;
            if (argc == 1)
                m.ArgumentStream() >> seconds >> osc::EndMessage;
            // Limited to 0 to 60 seconds, so a request of 2.5 runs for 2500 ms and one of 0 stops
            // the meters at once. Clearing nextMeter makes the first message due in this same
            // pass.
            meterUntil = nowMs() + (juce::int64) (juce::jlimit (0.0f, 60.0f, seconds) * 1000.0f);
            nextMeter = 0;
            return;
        }
        else if (address.rfind ("/preset/", 0) == 0 && argc == 3)
        {
            osc::int32 n = 0, other = 0;
            const char* text = "";
            m.ArgumentStream() >> n >> other >> text >> osc::EndMessage;
            if (n < 1 || n > 20)
                return;
            if (address == "/preset/name")
                s << osc::BeginMessage ("/preset/name") << n << (osc::int32) 0 << presetNames[n - 1].toRawUTF8() << osc::EndMessage;
            else if (address == "/preset/load")
            {
                // The name goes in front as the first line, since the stored state holds the data
                // lines alone.
                readPresetText (presetNames[n - 1] + "\n" + presetStates[n - 1], *tree);
                s << osc::BeginMessage ("/preset/load") << n << (osc::int32) 0 << presetNames[n - 1].toRawUTF8() << osc::EndMessage;
            }
            else if (address == "/preset/save" && n > 1)
            {
                // Preset 1 fails the n > 1 test above and gets no answer, so its contents stay as
                // built. Names are cut to 10 characters.
                presetNames.set (n - 1, textFromBytes (text).substring (0, 10));
                presetStates.set (n - 1, presetDataLines (*tree).joinIntoString ("\n"));
                s << osc::BeginMessage ("/preset/save") << n << other << presetNames[n - 1].toRawUTF8() << osc::EndMessage;
            }
            else
                return;
        }
        else if ((address == "/lock" || address == "/unlock") && argc == 1)
        {
            osc::int32 code = 0;
            m.ArgumentStream() >> code >> osc::EndMessage;
            if (address == "/lock")
                lockCode = code;
            else if (code == lockCode)
                lockCode = 0;
            // Both requests answer with the code now in force, which tells the host how it went:
            // after a lock with 1234, unlocking with 1 answers 1234 and unlocking with 1234
            // answers 0.
            s << osc::BeginMessage ("/lock") << (osc::int32) lockCode << osc::EndMessage;
        }
        else if (address == "/ampname" && argc == 1)
        {
            const char* text = "";
            m.ArgumentStream() >> text >> osc::EndMessage;
            name = textFromBytes (text).substring (0, 10);
            s << osc::BeginMessage ("/ampname") << name.toRawUTF8() << osc::EndMessage;
        }
        else
        {
            // The lookup takes the address without its slash. The comparison below then insists on
            // the node's full address, and nodes without values are left unanswered.
            Cnode* node = tree->findNode (address.c_str() + 1);
            if (node == nullptr || node->getAddress() != address || node->typeTags().empty())
                return;
            // Without arguments the message is a query. Either way the echo is built from the node
            // after any change, so the host sees the value that was really stored.
            if (argc > 0)
            {
                auto args = m.ArgumentStream();
                node->applyMessage (args);
                ++taken;
                if (settingListener != nullptr)
                    settingListener (presetLine (*node));
            }
            auto echo = buildNodeMessage (*node, node->getAddress());
            reply (echo->data(), echo->size());
            return;
        }
        reply (out.data(), out.size());
    }
    catch (const osc::Exception&)
    {
        // The amplifier ignores what it can't read.
    }
}

//==============================================================================
namespace
{
// Shares ownership of the amplifier, which therefore lives at least as long as an open device.
class VirtualDevice : public HidDevice
{
public:
    explicit VirtualDevice (std::shared_ptr<VirtualAmplifier> a) : amp (std::move (a)) {}

    bool getAttributes (uint16_t& vendorId, uint16_t& productId) override
    {
        vendorId = 0x1220;
        productId = 0x4701;
        return true;
    }
    bool getIndexedString (int index, uint16_t* units, int maxUnits) override
    {
        const std::string text = index == 4 ? amp->serialString : std::string();
        // Units past the end of the text are filled with 0, and a longer text is cut at maxUnits.
        // Descriptors other than 4 read as all zeros, still reported as a success.
        for (int i = 0; i < maxUnits; ++i)
            units[i] = (uint16_t) (i < (int) text.size() ? (unsigned char) text[(size_t) i] : 0);
        return true;
    }
    int readReport (uint8_t* report, int timeoutMs) override { return amp->hostRead (report, timeoutMs); }
    void interruptRead() override { amp->interruptHostRead(); }
    bool writeReport (const uint8_t* report, int) override
    {
        amp->hostWrite (report);
        return true;
    }

private:
    std::shared_ptr<VirtualAmplifier> amp;
};

class VirtualPlatform : public HidPlatform
{
public:
    explicit VirtualPlatform (std::shared_ptr<VirtualAmplifier> a) : amp (std::move (a)) {}
    std::vector<std::string> enumerate() override
    {
        // Looked up on each call, so clearing the flag makes the device vanish from the next
        // listing.
        if (amp->present)
            return { "virtual" };
        return {};
    }
    std::unique_ptr<HidDevice> open (const std::string&) override
    {
        return std::make_unique<VirtualDevice> (amp);
    }

private:
    std::shared_ptr<VirtualAmplifier> amp;
};
} // namespace

std::unique_ptr<HidPlatform> createVirtualPlatform (std::shared_ptr<VirtualAmplifier> amplifier)
{
    return std::make_unique<VirtualPlatform> (std::move (amplifier));
}
