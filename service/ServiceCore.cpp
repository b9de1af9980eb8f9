/*
 * Keeps a settings tree in step with one amplifier and carries out requests on it. A request is
 * checked, refused while the amplifier is offline or a transfer runs, then applied to the tree and
 * sent through the session. The caller gets a Confirmation, which empties as the amplifier's
 * answers come back as change messages from the nodes. Those changes also renew the shared state,
 * publish events and reach the watchers. Backups and restores run in an AmpTransfer and report
 * through a TransferJob. The tree and the lists are used without a lock here, so calls into the
 * core must come from one thread; the two wait objects do lock.
 */
#include "service/ServiceCore.h"
#include "service/JsonText.h"
#include "model/Nodes.h"
#include "link/DeviceTasks.h"
#include "model/PresetText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace service
{
ApiReply errorReply (int status, const std::string& message)
{
    return { status, jsonText ({ { "error", message } }) };
}

//==============================================================================
bool Confirmation::wait (int timeoutMs)
{
    // Must not be called on the thread that delivers the amplifier's answers: arrived() could not
    // run there, and the wait would last the whole timeout. With nothing pending it returns true
    // at once; false means that the time ran out with addresses still open.
    std::unique_lock<std::mutex> guard (lock);
    return ready.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return pending.empty(); });
}

void Confirmation::arrived (const std::string& address)
{
    std::lock_guard<std::mutex> guard (lock);
    // Only the removal of the last address wakes the waiter. An address that is not pending, such
    // as that of a repeated echo, changes nothing.
    if (pending.erase (address) > 0 && pending.empty())
        ready.notify_all();
}

void Confirmation::add (const std::string& address)
{
    std::lock_guard<std::mutex> guard (lock);
    // Addresses have to be added before the pending set runs empty, since an empty set lets wait()
    // return.
    pending.insert (address);
}

bool Confirmation::waitingFor (const std::string& address)
{
    std::lock_guard<std::mutex> guard (lock);
    return pending.count (address) > 0;
}

//==============================================================================
bool TransferJob::wait (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    // True means that the run has ended, not that it succeeded; `error` tells that, and is empty
    // after a success.
    return ready.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return ended; });
}

void TransferJob::end (const std::string& e)
{
    std::lock_guard<std::mutex> guard (lock);
    // Stored under the same lock as `ended`, so a waiter that sees the end also sees the message.
    error = e;
    ended = true;
    ready.notify_all();
}

//==============================================================================
namespace
{
const char* const serviceOffline = "the amplifier is offline";

// Gives the direct children that are parameters, in tree order. Position is the only link between
// the values in a text and the parameters, so putNode() and copyValues() rely on this order.
std::vector<Cparam*> paramsOf (Cnode& node)
{
    std::vector<Cparam*> params;
    for (auto* c = node.firstChildOrNull(); c != nullptr; c = node.childAfter (c))
        if (c->isParam())
            params.push_back (static_cast<Cparam*> (c));
    return params;
}

// Copies the values of one node onto the node of the same kind in another tree.
void copyValues (Cnode& from, Cnode& to)
{
    const auto source = paramsOf (from);
    const auto target = paramsOf (to);
    // Pairs the parameters by position. The shorter list ends the loop, and further parameters of
    // the target keep their values.
    for (size_t i = 0; i < source.size() && i < target.size(); ++i)
        target[i]->index = source[i]->index;
}

std::vector<Cnode*> paramNodes (Cnode& tree)
{
    std::vector<Cnode*> nodes;
    tree.forEachParamNode ([&nodes] (Cnode* n) { nodes.push_back (n); });
    return nodes;
}

std::vector<std::string> fields (const std::string& text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size())
    {
        // The cast is needed because std::isspace() is undefined for negative char values. " 3
        // -6.5\n" gives "3" and "-6.5"; blank text gives an empty list, and no field in the list
        // is empty.
        while (i < text.size() && std::isspace ((unsigned char) text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && ! std::isspace ((unsigned char) text[i]))
            ++i;
        if (i > start)
            out.push_back (text.substr (start, i - start));
    }
    return out;
}

// The node at an API path ("channel/1/peq/3"): exactly that address, and one
// that holds values.
Cnode* nodeAt (Croot& tree, const std::string& path)
{
    // The allowed characters keep pattern signs such as "*" and "?" away from findNode().
    if (path.empty() || path.find_first_not_of ("abcdefghijklmnopqrstuvwxyz0123456789/") != std::string::npos)
        return nullptr;
    Cnode* node = tree.findNode (path.c_str());
    // A node that was found counts only if its own address is the path, so "channel/1/" is not
    // taken for "/channel/1".
    if (node == nullptr || node->getAddress() != "/" + path || node->typeTags().empty())
        return nullptr;
    return node;
}
} // namespace

ServiceCore::ServiceCore (std::unique_ptr<HidPlatform> platform, AmpState& s, EventHub& e)
    : state (s), events (e), ampId (s.facts().id)
{
    // Gives the tree values before the amplifier has answered, so that the state has a line for
    // each parameter node from the start. Later changes come through changeListenerCallback().
    loadBuiltinSettings (tree);
    for (auto* node : paramNodes (tree))
    {
        state.setLine (node->getAddress(), presetLine (*node).toStdString());
        node->addChangeListener (this);
    }
    state.update ([this] (AmpFacts& f) { f.mode = tree.ampmode->mode->keyword(); });
    // The session works on the tree, so it is made only after the tree is filled and its nodes are
    // listened to.
    session = std::make_unique<osc::OscCom> (tree, std::move (platform));
    session->addListener (this);
    session->setMeterListener (this);
    session->setPrompts (this);
    // Ticks until wentOnline() stops it; wentOffline() starts it again.
    startTimer (5000);
}

ServiceCore::~ServiceCore()
{
    // Ended first, so that a thread in TransferJob::wait() is released and does not sit out its
    // timeout.
    if (job != nullptr)
        job->end ("the service is stopping");
    // The transfer was given the session and the tree, so it goes before both.
    transfer.reset();
    if (session->isActive())
        session->enterOffline();
    session->removeListener (this);
    // Stopped after enterOffline(), because wentOffline() starts this timer.
    stopTimer();
    session.reset();
    for (auto* node : paramNodes (tree))
        node->removeChangeListener (this);
}

bool ServiceCore::isOnline() const
{
    // Stricter than session->isOnline() alone, which setAmpName(), acceptConnection() and
    // timerCallback() use. The methods that send settings, recall or store presets, or start a
    // transfer ask for all three conditions.
    return session->isOnline() && session->isActive() && session->onlineState() == 1;
}

//==============================================================================
StartedEdit ServiceCore::putNode (const std::string& path, const std::string& text, bool refuseOutOfRange)
{
    Cnode* node = nodeAt (tree, path);
    if (node == nullptr)
        return { errorReply (404, "no node at /" + path), nullptr, {} };

    // The text may be the bare values or the node's whole line; both end up as a plain list of
    // values.
    auto given = fields (text);
    if (! given.empty() && given[0][0] == '/')
    {
        // The node's whole line, as GET gives it.
        if (given[0] != node->getAddress() || given.size() < 2 || given[1] != node->typeTags())
            return { errorReply (400, "the line is for another node or has other type tags than \""
                                          + std::string (node->typeTags()) + "\""), nullptr, {} };
        // "address tags 1 2" becomes "1 2", so from here on both forms are treated alike.
        given.erase (given.begin(), given.begin() + 2);
    }

    // Values are read into a copy, so that a wrong second value does not leave the first one
    // already changed in the live tree.
    Croot scratch;
    scratch.buildAddresses();
    // The path was found in the live tree, and the scratch tree has the same nodes once its
    // addresses are built.
    Cnode* copy = nodeAt (scratch, path);
    copyValues (*node, *copy);
    const auto params = paramsOf (*copy);
    if (given.size() != params.size())
        return { errorReply (400, "expected " + std::to_string (params.size()) + " values ("
                                      + std::string (node->typeTags()) + "), got " + std::to_string (given.size())),
                 nullptr, {} };
    // The reader must use up the whole field, and a value that is no keyword must contain a digit,
    // so "-" cannot pass as a number. The message counts from 1: a wrong given[1] is reported as
    // "value 2".
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i]->readText (given[i].c_str()) != (int) given[i].size()
            || (params[i]->getKind() != ParamKeyword && given[i].find_first_of ("0123456789") == std::string::npos))
            return { errorReply (400, "value " + std::to_string (i + 1) + " \"" + given[i] + "\" is not a "
                                          + params[i]->getName()),
                     nullptr, {} };
        else if (refuseOutOfRange && ! params[i]->inRange (given[i].c_str()))
            return { errorReply (400, "value " + std::to_string (i + 1) + " \"" + given[i] + "\" is out of range for "
                                          + params[i]->getName()),
                     nullptr, {} };

    // Tested after the text, so a wrong value is answered with 400 even while the amplifier is
    // offline.
    if (! isOnline())
        return { errorReply (503, serviceOffline), nullptr, {} };
    if (const auto busy = busyWithTransfer(); busy.status != 200)
        return { busy, nullptr, {} };
    copyValues (*copy, *node);
    // The confirmation is listed before the message goes out, so that an early echo finds it.
    auto confirmation = awaiting ({ node->getAddress() });
    node->sendToDevice (node->getAddress());
    // The line shows what the tree holds now; that the amplifier took it is known only when the
    // confirmation has emptied.
    return { {}, confirmation, presetLine (*node).toStdString() };
}

StartedEdit ServiceCore::putSettings (const std::string& text)
{
    // The text goes onto a copy of the current state first: a text the
    // reader refuses changes nothing, and lines it lacks keep their values.
    Croot scratch;
    scratch.buildAddresses();
    readPresetText (presetFileText ("BEGIN_OSC_DATA", tree), scratch);
    const auto read = readPresetText (juce::String::fromUTF8 (text.data(), (int) text.size()), scratch);
    if (! read.wasOk())
        return { errorReply (400, read.describe().toStdString()), nullptr, {} };
    if (! isOnline())
        return { errorReply (503, serviceOffline), nullptr, {} };
    if (const auto busy = busyWithTransfer(); busy.status != 200)
        return { busy, nullptr, {} };

    // Both lists come from the same walk over trees of one type, so entry i is the same node in
    // each.
    const auto targets = paramNodes (tree);
    const auto sources = paramNodes (scratch);
    // An empty confirmation would count as complete. The loop fills it before the push and before
    // the caller can wait on it.
    auto confirmation = awaiting ({});
    for (size_t i = 0; i < targets.size(); ++i)
    {
        copyValues (*sources[i], *targets[i]);
        confirmation->add (targets[i]->getAddress());
    }
    // Becomes the title that settingsText() gives back. It is set after the checks, so a refused
    // text leaves the old one.
    settingsTitle = read.title;
    session->pushAllSettings();
    return { { 200, jsonText ({ { "sent", (int) targets.size() } }) }, confirmation, {} };
}

StartedEdit ServiceCore::recallPreset (int number)
{
    if (number < 1 || number > 20)
        return { errorReply (404, "presets are numbered 1 to 20"), nullptr, {} };
    if (! isOnline())
        return { errorReply (503, serviceOffline), nullptr, {} };
    if (const auto busy = busyWithTransfer(); busy.status != 200)
        return { busy, nullptr, {} };
    // Preset 1 is entry 0. The name can be empty, since wentOffline() clears the names until the
    // amplifier tells them again.
    const auto name = state.facts().presetNames[(size_t) number - 1];
    // Starts with this one address; presetRecalled() adds the parameter nodes when the amplifier
    // reports the recall.
    auto confirmation = awaiting ({ "/preset/load" });
    session->recallPreset (number, name);
    return { { 200, jsonText ({ { "recalled", number }, { "name", name } }) }, confirmation, {} };
}

StartedEdit ServiceCore::storePreset (int number, const std::string& name)
{
    if (number < 1 || number > 20)
        return { errorReply (404, "presets are numbered 1 to 20"), nullptr, {} };
    if (number == 1)
        return { errorReply (400, "INIT_DATA is read-only!"), nullptr, {} };
    // Bytes beyond ASCII fail with either kind of char: they are negative when it is signed and
    // above 0x7e when it is not. "Café" is therefore refused although it is short enough.
    const bool printable = std::all_of (name.begin(), name.end(), [] (char c) { return c >= 0x20 && c <= 0x7e; });
    if (name.empty() || name.size() > 10 || ! printable)
        return { errorReply (400, "a preset name has 1 to 10 characters, printable ASCII"), nullptr, {} };
    if (! isOnline())
        return { errorReply (503, serviceOffline), nullptr, {} };
    if (const auto busy = busyWithTransfer(); busy.status != 200)
        return { busy, nullptr, {} };
    auto confirmation = awaiting ({ "/preset/save" });
    session->storePreset (number, tree.ampmode->mode->getStep(), name);
    return { { 200, jsonText ({ { "stored", number } }) }, confirmation, {} };
}

std::string ServiceCore::settingsText()
{
    // Falls back from the title of the last settings text accepted to the amplifier's name and
    // then to a fixed word, so the title is not left empty.
    auto title = settingsTitle;
    if (title.isEmpty())
        title = juce::String (state.facts().name);
    if (title.isEmpty())
        title = "BEGIN_OSC_DATA";
    return presetFileText (title, tree).toStdString();
}

ApiReply ServiceCore::busyWithTransfer() const
{
    // The object of a finished run stays until the next start, so its existence alone does not
    // mean busy. The callers take status 200 as "not busy".
    if (transfer != nullptr && transfer->isRunning())
        return errorReply (409, "a backup or restore of this amplifier is running");
    return {};
}

ServiceCore::StartedTransfer ServiceCore::startBackup()
{
    if (! isOnline())
        return { nullptr, errorReply (503, serviceOffline) };
    if (auto busy = busyWithTransfer(); busy.status != 200)
        return { nullptr, busy };
    const auto facts = state.facts();
    // Cleared so that nothing of an earlier backup, such as its problem text, is carried over.
    backupFacts = {};
    restoring = false;
    backupFacts.name = facts.name;
    backupFacts.model = amplifierModelName (facts.model);
    backupFacts.serial = facts.serial;
    backupFacts.version = TZV_VERSION;
    // Made before the start, because textRead() and transferFinished() write to it during the run.
    job = std::make_shared<TransferJob>();
    // Replaces the object of an earlier run, which busyWithTransfer() has shown to be over.
    transfer = std::make_unique<AmpTransfer> (*session, tree, static_cast<AmpTransfer::Listener&> (*this));
    if (const auto error = transfer->startBackup (facts.name); error.isNotEmpty())
    {
        // Without a job transferFinished() returns at once; the client hears of the error through
        // this reply.
        job.reset();
        return { nullptr, errorReply (409, error.toStdString()) };
    }
    return { job, {} };
}

ServiceCore::StartedTransfer ServiceCore::startRestore (const BackupFiles& files, RestoreChoice choice)
{
    backupfolder::Facts facts;
    AmpBackupSet set;
    // The archive is read before the amplifier is involved, so a file that is asked for and
    // lacking refuses the restore with 400 and changes no setting.
    const auto read = backupfolder::read (
        [&files] (const juce::String& name, juce::String& text) {
            const auto it = files.find (name.toStdString());
            if (it == files.end())
                return juce::Result::fail ("the archive lacks " + name);
            text = decodePresetBytes (it->second.data(), it->second.size());
            return juce::Result::ok();
        },
        facts, set, ! choice.presets);
    if (read.failed())
        return { nullptr, errorReply (400, read.getErrorMessage().toStdString()) };
    if (! isOnline())
        return { nullptr, errorReply (503, serviceOffline) };
    if (auto busy = busyWithTransfer(); busy.status != 200)
        return { nullptr, busy };
    const auto model = amplifierModelName (state.facts().model);
    if (model != facts.model && ! choice.otherModel)
        return { nullptr, errorReply (409, "the backup is of a " + facts.model.toStdString() + ", the amplifier is a "
                                               + model.toStdString() + "; add ?other-model to restore it anyway") };
    job = std::make_shared<TransferJob>();
    // Tells transferFinished() to drop the name of the preset last recalled.
    restoring = true;
    transfer = std::make_unique<AmpTransfer> (*session, tree, static_cast<AmpTransfer::Listener&> (*this));
    if (const auto error = transfer->startRestore (set, choice.presets, choice.live); error.isNotEmpty())
    {
        job.reset();
        return { nullptr, errorReply (409, error.toStdString()) };
    }
    return { job, {} };
}

void ServiceCore::removeWatcher (CoreWatcher& w)
{
    // The notifying loops walk this same list, so a watcher must not be removed from within one of
    // its own callbacks.
    watchers.erase (std::remove (watchers.begin(), watchers.end(), &w), watchers.end());
}

std::vector<std::string> ServiceCore::nodeAddresses()
{
    std::vector<std::string> addresses;
    for (auto* node : paramNodes (tree))
        addresses.push_back (node->getAddress());
    return addresses;
}

void ServiceCore::cancelTransfer()
{
    // Only asks for the end. The run is over when transferRunning() turns false, and until then
    // new requests are still refused.
    if (transferRunning())
        transfer->cancel();
}

juce::String ServiceCore::textRead (int number, const juce::String& text)
{
    // Relies on the job that startBackup() set up; the file name comes from the preset's number.
    job->files[backupfolder::presetFileName (number).toStdString()] = text.toStdString();
    return {};
}

void ServiceCore::transferFinished (const juce::String& finishedWith, bool cancelled)
{
    if (job == nullptr)
        return;
    // Only the service's end cancels a run: the client hears that it did not go through.
    const auto error = cancelled ? juce::String ("the service is stopping; the live state was put back") : finishedWith;
    // Files are here when textRead() delivered some. The facts are added after a failure too,
    // marked incomplete and with the problem, so that a partial backup can be told from a whole
    // one.
    if (! job->files.empty())
    {
        backupFacts.complete = error.isEmpty();
        backupFacts.problem = error;
        job->files["amplifier.json"] = backupfolder::factsText (backupFacts).toStdString();
    }
    if (restoring && ! state.facts().preset.empty())
    {
        // A restore stored presets anew: the name last recalled may no longer
        // be what the amplifier holds.
        state.update ([] (AmpFacts& f) { f.preset.clear(); });
        tellWatchers();
    }
    // The remarks are stored before end(), which wakes a waiter that may read the job at once. The
    // caller has its own share of the job, so the reset below does not take it away.
    job->remarks = transfer->remarks().joinIntoString ("; ").toStdString();
    job->end (error.toStdString());
    job.reset();
}

std::shared_ptr<Confirmation> ServiceCore::awaiting (std::initializer_list<std::string> addresses)
{
    auto c = std::make_shared<Confirmation>();
    for (const auto& a : addresses)
        c->add (a);
    // The list holds weak pointers, so a confirmation lives only as long as somebody else keeps
    // it. Those that were dropped are swept out at the next request.
    confirmations.erase (std::remove_if (confirmations.begin(), confirmations.end(),
                                         [] (const std::weak_ptr<Confirmation>& w) { return w.expired(); }),
                         confirmations.end());
    confirmations.push_back (c);
    return c;
}

void ServiceCore::echoArrived (const std::string& address)
{
    // One echo counts for each confirmation still held: two edits of the same node that both wait
    // are both served by it.
    for (auto& w : confirmations)
        if (auto c = w.lock())
            c->arrived (address);
}

//==============================================================================
void ServiceCore::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The cast holds because the constructor registers this listener with Cnode objects.
    auto* node = static_cast<Cnode*> (source);
    const std::string address = node->getAddress();
    const auto line = presetLine (*node).toStdString();
    // An unchanged line publishes no event, but the steps below still run: setting a value the
    // node already had must be confirmed as well.
    if (state.setLine (address, line))
    {
        events.publish ("node", jsonText ({ { "amp", ampId }, { "address", address }, { "line", line } }), ampId);
        if (node == tree.ampmode)
        {
            state.update ([this] (AmpFacts& f) { f.mode = tree.ampmode->mode->keyword(); });
            publishAmp();
        }
    }
    // An echo confirms an edit once no message for that node is left queued;
    // until then the tree may hold a value the amplifier has not taken yet.
    if (session->queuedAddresses().contains (address.c_str()))
        return;
    for (auto* w : watchers)
        w->nodeArrived (address, line);
    echoArrived (address);
}

void ServiceCore::tellWatchers()
{
    for (auto* w : watchers)
        w->factsChanged();
}

void ServiceCore::publishAmp()
{
    tellWatchers();
    // The JSON is built only when somebody subscribes; the watchers are told in either case.
    if (events.subscriberCount() > 0)
        events.publish ("amp", state.ampJson(), ampId);
}

void ServiceCore::publishMeters (bool force)
{
    const auto now = juce::Time::getMillisecondCounter();
    // A reading that comes too soon after the last event is not queued; the state keeps it, and
    // the next event shows the values of its own time. The unsigned difference stays right when
    // the counter wraps.
    if (! force && now - lastMeterEvent < (juce::uint32) meterEventMs)
        return;
    lastMeterEvent = now;
    if (events.subscriberCount() > 0)
        events.publish ("meter", AmpState::metersJson (state.facts()), ampId);
}

void ServiceCore::showOffline()
{
    state.update ([] (AmpFacts& f) { f.online = false; });
    publishAmp();
}

void ServiceCore::showConnected (const juce::String& name, int model)
{
    state.update ([&] (AmpFacts& f) {
        f.name = name.toStdString();
        f.model = model;
    });
    publishAmp();
}

void ServiceCore::setPresetName (int number, const juce::String& name)
{
    // Guards the index number - 1 below.
    if (number < 1 || number > 20)
        return;
    state.update ([&] (AmpFacts& f) { f.presetNames[(size_t) number - 1] = name.toStdString(); });
    publishAmp();
}

void ServiceCore::presetRecalled (const juce::String& name)
{
    // A backup or restore recalls presets on its way and puts the live
    // state back afterwards: that is no recall to tell of.
    if (! transferRunning())
    {
        state.update ([&] (AmpFacts& f) { f.preset = name.toStdString(); });
        tellWatchers();
    }
    // The amplifier took a whole new state; the session asks for every node
    // again, and a recall waits for those answers too.
    for (auto& w : confirmations)
        if (auto c = w.lock(); c != nullptr && c->waitingFor ("/preset/load"))
            for (auto* node : paramNodes (tree))
                c->add (node->getAddress());
    // Must come after the node addresses were added. If the load were struck off first, the set
    // could run empty and wait() would return before the nodes had answered.
    echoArrived ("/preset/load");
}

void ServiceCore::presetStored (int number, const juce::String& name)
{
    // The new name is in the state before the waiting request is released.
    setPresetName (number, name);
    echoArrived ("/preset/save");
}

void ServiceCore::setLockState (int code)
{
    state.update ([code] (AmpFacts& f) { f.lockCode = code; });
    publishAmp();
}

void ServiceCore::setAmpName (const juce::String& name)
{
    if (! session->isOnline())
        return;
    state.update ([&] (AmpFacts& f) { f.name = name.toStdString(); });
    publishAmp();
}

void ServiceCore::wentOnline()
{
    stopTimer(); // nothing to look for while online
    state.update ([] (AmpFacts& f) { f.online = true; });
    publishAmp();
    std::cerr << "tzvctl serve: " << ampId << ": the amplifier is online" << std::endl;
}

void ServiceCore::wentOffline()
{
    startTimer (5000);
    state.update ([] (AmpFacts& f) {
        f.online = false;
        // The names are forgotten because they may change while the amplifier is away. The node
        // lines keep their last known values.
        f.presetNames.fill ({});
        f.preset.clear();
    });
    publishAmp();
}

void ServiceCore::setMeters (float inA, float inB, float outA, float outB)
{
    state.update ([&] (AmpFacts& f) { f.meters = { inA, inB, outA, outB }; });
    for (auto* w : watchers)
        w->metersChanged();
    // An all-zero reading skips the interval. If it were dropped as the last one before silence,
    // displays would stay at an old level.
    publishMeters (inA == 0.0f && inB == 0.0f && outA == 0.0f && outB == 0.0f);
}

void ServiceCore::setLeds (bool clipA, bool clipB, bool limitA, bool limitB)
{
    bool changed = false;
    // The comparison is made inside the update, against the same facts that then take the new
    // lamps.
    state.update ([&] (AmpFacts& f) {
        const std::array<bool, 4> lamps { clipA, clipB, limitA, limitB };
        changed = lamps != f.lamps;
        f.lamps = lamps;
    });
    if (changed)
    {
        for (auto* w : watchers)
            w->metersChanged();
        // Sent at once, since a short flash could otherwise fall within the interval and be
        // missed.
        publishMeters (true);
    }
}

void ServiceCore::acceptConnection (std::function<void (bool)> answer)
{
    // The connection question, answered at once: an amplifier that answers
    // is taken when the service holds none; once online, a repeated answer
    // changes nothing.
    answer (! session->isOnline());
}

void ServiceCore::linkLost()
{
    // Only reported here; the state is marked offline in wentOffline() or showOffline().
    std::cerr << "tzvctl serve: " << ampId << ": USB connection error! Device will be disconnected" << std::endl;
}

void ServiceCore::timerCallback()
{
    // An amplifier that stopped answering stays released by the transport;
    // the service asks for it again now and then.
    if (! session->isOnline())
        session->requestReconnect();
}
} // namespace service
