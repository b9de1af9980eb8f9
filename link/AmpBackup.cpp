/*
 * Runs a backup or restore as a list of steps that a timer works through one at a time, and keeps
 * the result in a folder. startBackup() and startRestore() both go through startRun(), which
 * snapshots the live state, then fill the list and call beginStep(). From there timerCallback()
 * polls the current step until it is confirmed or times out. The session's callbacks merely set
 * flags for that poll. The list ends with a put-back step at putBackFrom, which is where a failed
 * or cancelled run jumps. The backupfolder functions need no session and test texts on a scratch
 * tree.
 */
#include "link/AmpBackup.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

juce::String AmpBackupSet::presetName (int number) const
{
    return number >= 1 && number <= 20 ? splitPresetLines (presets[(size_t) number - 1])[0] : juce::String();
}

namespace
{
juce::String presetWords (int number)
{
    return "preset " + juce::String (number);
}

// The data lines of a text that reads as a preset (empty otherwise).
juce::StringArray dataLinesOf (const juce::String& text)
{
    // The text goes through a scratch tree and out again, so that its lines have the form
    // presetDataLines() gives for the live tree and the two can be compared directly.
    Croot scratch;
    loadBuiltinSettings (scratch);
    if (! readPresetText (text, scratch).wasOk())
        return {};
    return presetDataLines (scratch);
}
} // namespace

AmpTransfer::AmpTransfer (osc::OscCom& s, Croot& t, Listener& l)
    : session (s), tree (t), listener (l), sessionAlive (s.lifetimeToken())
{
    session.addListener (this);
}

AmpTransfer::~AmpTransfer()
{
    stopTimer();
    // The session may have been destroyed first; the expired token shows that, and the reference
    // must then not be touched.
    if (! sessionAlive.expired())
        session.removeListener (this);
}

bool AmpTransfer::queueDrained() const
{
    return session.queuedCount() == 0;
}

// Refuses to start unless the link is online and idle, then resets what the last run left. It does
// not set `running`: the callers do so once their steps are in place.
juce::String AmpTransfer::startRun()
{
    if (running)
        return "a backup or restore is already running";
    if (! session.isOnline() || session.onlineState() != 1)
        return "the amplifier is offline";
    if (! queueDrained())
        return "the amplifier is still busy; try again in a moment";
    // Taken only after the queue was found empty, because unconfirmed messages could mean that the
    // tree and the amplifier still differ. Both the normal and the early put-back use this text.
    liveFound = presetFileText ("BEGIN_OSC_DATA", tree);
    linkLost = cancelling = false;
    failure.clear();
    return {};
}

// Appends a step that loads the text into the tree and sends the whole tree. The text is captured
// by value, since the step runs long after this call returns.
void AmpTransfer::addPutBack (const juce::String& text, const juce::String& what)
{
    steps.push_back ({ what,
                       [this, text] {
                           readPresetText (text, tree);
                           session.pushAllSettings();
                       },
                       [this] { return queueDrained(); },
                       {} });
}

juce::String AmpTransfer::startBackup (const juce::String& liveTitle)
{
    if (const auto error = startRun(); error.isNotEmpty())
        return error;
    steps.clear();
    // Swaps the title line for the caller's: everything from the first line break on is kept, so
    // "BEGIN_OSC_DATA\n..." becomes "My amp\n...".
    const auto liveText = liveTitle + liveFound.fromFirstOccurrenceOf ("\n", true, false);
    // The live state first: it is what the run puts back at the end.
    steps.push_back ({ "the live state", {}, [] { return true; }, [this, liveText] { return listener.textRead (0, liveText); } });
    for (int n = 1; n <= 20; ++n)
        steps.push_back ({ presetWords (n),
                           [this, n] {
                               // Cleared before sending, so that the answer to an earlier recall
                               // can't pass for this one. The step also waits for an empty queue,
                               // because its end turns the tree into the preset's text.
                               recalledSeen = false;
                               session.recallPreset (n, {});
                           },
                           [this] { return recalledSeen && queueDrained(); },
                           [this, n] { return listener.textRead (n, presetFileText (recalledName, tree)); } });
    // Step 0 is the live state and steps 1 to 20 are the presets, so this is 21 and the list has
    // 22 steps.
    putBackFrom = steps.size();
    addPutBack (liveFound, "the live state, put back");
    notes.clear();
    current = 0;
    running = true;
    beginStep();
    return {};
}

// Checks come before startRun(), so a bad backup is refused without touching the state of a run
// that may be under way.
juce::String AmpTransfer::startRestore (const AmpBackupSet& backup, bool presets, bool live)
{
    // Every text must read completely before anything goes out.
    for (int n = 0; n <= 20; ++n)
    {
        if ((n == 0 && ! live) || (n > 0 && ! presets))
            continue;
        const auto& text = n == 0 ? backup.live : backup.presets[(size_t) n - 1];
        // Reading fills the tree it is given, so the check uses a scratch one and the live tree
        // stays as it is.
        Croot scratch;
        loadBuiltinSettings (scratch);
        if (const auto read = readPresetText (text, scratch); ! read.wasOk())
            return (n == 0 ? juce::String ("the live state") : presetWords (n)) + ": " + read.describe();
        if (n > 0)
        {
            const auto name = backup.presetName (n);
            // The name is sent along when a slot is stored. "Clean Lead 2" has 12 characters and
            // is refused here, before any slot has been overwritten.
            if (name.isEmpty() || name.length() > 10 || ! name.containsOnly (" !\"#$%&'()*+,-./0123456789:;<=>?@"
                                                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                                                            "abcdefghijklmnopqrstuvwxyz{|}~"))
                return presetWords (n) + ": the name \"" + name + "\" is not 1 to 10 printable ASCII characters";
        }
    }
    if (const auto error = startRun(); error.isNotEmpty())
        return error;
    steps.clear();
    notes.clear();
    if (presets)
    {
        for (int n = 2; n <= 20; ++n)
        {
            // Copies, because the steps outlive this call and `backup` is only a reference to the
            // caller's object.
            const auto text = backup.presets[(size_t) n - 1];
            const auto name = backup.presetName (n);
            // The preset's settings go out first; only once every one is
            // confirmed is the slot written.
            steps.push_back ({ presetWords (n),
                               [this, text] {
                                   readPresetText (text, tree);
                                   session.pushAllSettings();
                               },
                               [this] { return queueDrained(); },
                               {} });
            steps.push_back ({ presetWords (n) + " stored as \"" + name + "\"",
                               [this, n, name] {
                                   // Zero matches no slot, so an earlier confirmation can't
                                   // complete this step. The mode is read from the tree when the
                                   // step begins, by which time the step before has loaded this
                                   // preset into it; read while the list is built, it would be the
                                   // live state's mode.
                                   storedSeen = 0;
                                   session.storePreset (n, tree.ampmode->mode->getStep(), name);
                               },
                               [this, n] { return storedSeen == n && queueDrained(); },
                               {} });
        }
        // Preset 1 can't be written: it is read and compared.
        const auto initLines = dataLinesOf (backup.presets[0]);
        steps.push_back ({ presetWords (1) + " compared",
                           [this] {
                               recalledSeen = false;
                               session.recallPreset (1, {});
                           },
                           [this] { return recalledSeen && queueDrained(); },
                           [this, initLines] {
                               // A difference becomes a remark and the empty return lets the run
                               // go on, since nothing could be done about a slot that can't be
                               // written.
                               if (presetDataLines (tree) != initLines)
                                   notes.add ("preset 1 (read-only) differs from the backup's");
                               return juce::String();
                           } });
    }
    // With presets this is 39: two steps for each of the 19 slots from 2 to 20, plus the
    // comparison. With the live state alone it is 0, so the sole step already counts as putting
    // back and cancel() does nothing.
    putBackFrom = steps.size();
    if (live)
        addPutBack (backup.live, "the live state");
    else
        addPutBack (liveFound, "the live state, put back");
    current = 0;
    running = true;
    beginStep();
    return {};
}

void AmpTransfer::cancel()
{
    // A run that is already putting the live state back is left to complete, as stopping there
    // would leave the amplifier with a half-sent state.
    if (! running || cancelling || current >= putBackFrom)
        return;
    // Just a request: timerCallback() acts on it once the current step is confirmed or has timed
    // out.
    cancelling = true;
}

void AmpTransfer::beginStep()
{
    if (current >= steps.size())
        return finish (failure);
    const auto& step = steps[current];
    listener.transferProgress ((int) current, (int) steps.size(), step.what);
    // The clock starts before the step sends, so the time limit covers sending too. Steps without
    // a `begin` go straight to the first poll.
    stepStartedAt = juce::Time::getMillisecondCounter();
    if (step.begin)
        step.begin();
    startTimer (2);
}

void AmpTransfer::timerCallback()
{
    // Tested first, because without a link neither the current step nor a put-back could be
    // confirmed.
    if (linkLost)
        return finish ("the link to the amplifier was lost during " + steps[current].what);
    // This refers into the vector, so it must not be used after the resize and append further
    // down.
    const auto& step = steps[current];
    const bool done = step.done();
    if (! done)
    {
        // The unsigned difference stays right when the millisecond counter wraps round to zero.
        if (juce::Time::getMillisecondCounter() - stepStartedAt <= (juce::uint32) stepTimeoutMs)
            return;
        failure = "the amplifier did not confirm " + step.what;
    }
    else if (step.end)
    {
        if (const auto error = step.end(); error.isNotEmpty())
            failure = error;
    }
    // While putting back, a time-out ends the run at once; jumping to the put-back again would
    // repeat it without end.
    if (current >= putBackFrom)
    {
        if (! done)
            return finish (failure);
    }
    else if (cancelling || failure.isNotEmpty())
    {
        // Straight to putting back the live state as it was found (also
        // when the run was to send a live state of its own).
        steps.resize (putBackFrom);
        // If preset 3 fails in a backup, the list is cut to 21 steps, a fresh put-back becomes
        // step 21 and presets 4 to 20 are skipped.
        addPutBack (liveFound, "the live state, put back");
        current = putBackFrom;
        return beginStep();
    }
    ++current;
    beginStep();
}

void AmpTransfer::finish (const juce::String& error)
{
    stopTimer();
    // Cleared before the listener is told, so that it may start another run from within
    // transferFinished().
    running = false;
    const bool wasCancelled = cancelling && error.isEmpty();
    cancelling = false;
    failure.clear();
    if (current < steps.size())
        listener.transferProgress ((int) steps.size(), (int) steps.size(), {});
    listener.transferFinished (error, wasCancelled);
}

void AmpTransfer::presetRecalled (const juce::String& name)
{
    recalledSeen = true;
    // The name becomes the title line of the text that a backup step makes from the tree.
    recalledName = name;
}

void AmpTransfer::presetStored (int number, const juce::String&)
{
    storedSeen = number;
}

void AmpTransfer::wentOffline()
{
    // Leaves the ending to the next timer tick, so the run isn't torn down inside the session's
    // own callback.
    if (running)
        linkLost = true;
}

//==============================================================================
namespace backupfolder
{
juce::String presetFileName (int number)
{
    return number == 0 ? juce::String ("live.tzv") : "preset-" + juce::String (number).paddedLeft ('0', 2) + ".tzv";
}

juce::Result prepare (const juce::File& folder)
{
    if (folder.existsAsFile())
        return juce::Result::fail (folder.getFullPathName() + " is a file, not a folder");
    // Subfolders count as well, so a backup never mixes with anything that was there before.
    if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
        return juce::Result::fail (folder.getFullPathName() + " already holds files; give a new or empty folder");
    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return juce::Result::fail ("can't make the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
    return juce::Result::ok();
}

juce::Result writeText (const juce::File& folder, int number, const juce::String& text)
{
    return writeFileSafely (folder.getChildFile (presetFileName (number)), text);
}

juce::String factsText (const Facts& facts)
{
    // The juce::var made at the end takes a reference to this object and frees it, so it needs no
    // delete.
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", facts.name);
    object->setProperty ("model", facts.model);
    object->setProperty ("serial", facts.serial);
    object->setProperty ("when", juce::Time::getCurrentTime().toISO8601 (true));
    object->setProperty ("version", facts.version);
    object->setProperty ("complete", facts.complete);
    if (! facts.complete)
        object->setProperty ("problem", facts.problem);
    return juce::JSON::toString (juce::var (object)) + "\n";
}

juce::Result writeFacts (const juce::File& folder, const Facts& facts)
{
    return writeFileSafely (folder.getChildFile ("amplifier.json"), factsText (facts));
}

// Fills `facts` before it refuses an incomplete backup, so the caller can still show them. After a
// failure `set` may be partly filled; with `liveOnly` its presets are not touched.
juce::Result read (const FileSource& source, Facts& facts, AmpBackupSet& set, bool liveOnly)
{
    juce::String json;
    if (const auto r = source ("amplifier.json", json); r.failed())
        return r;
    const auto parsed = juce::JSON::parse (json);
    if (! parsed.isObject() || ! parsed["model"].isString())
        return juce::Result::fail ("amplifier.json is not a backup's description");
    facts.name = parsed["name"].toString();
    facts.model = parsed["model"].toString();
    facts.serial = parsed["serial"].toString();
    facts.version = parsed["version"].toString();
    // A description without this property counts as complete.
    facts.complete = ! parsed.hasProperty ("complete") || (bool) parsed["complete"];
    facts.problem = parsed["problem"].toString();
    if (! facts.complete && ! liveOnly)
        return juce::Result::fail ("the backup is incomplete (" + facts.problem
                                   + "); only its live state can be restored (--live-only)");
    for (int n = 0; n <= (liveOnly ? 0 : 20); ++n)
    {
        const auto name = presetFileName (n);
        auto& text = n == 0 ? set.live : set.presets[(size_t) n - 1];
        if (const auto r = source (name, text); r.failed())
            return r;
        Croot scratch;
        loadBuiltinSettings (scratch);
        if (const auto r = readPresetText (text, scratch); ! r.wasOk())
            return juce::Result::fail (name + ": " + r.describe());
    }
    return juce::Result::ok();
}

juce::Result read (const juce::File& folder, Facts& facts, AmpBackupSet& set, bool liveOnly)
{
    if (! folder.isDirectory())
        return juce::Result::fail ("no backup folder " + folder.getFullPathName());
    const auto result = read ([&folder] (const juce::String& name, juce::String& text) {
        return readTextFile (folder.getChildFile (name), text);
    }, facts, set, liveOnly);
    // The path is put in front only when the message lacks it, so that it doesn't appear twice.
    if (result.failed() && ! result.getErrorMessage().contains (folder.getFullPathName()))
        return juce::Result::fail (folder.getFullPathName() + ": " + result.getErrorMessage());
    return result;
}
} // namespace backupfolder
