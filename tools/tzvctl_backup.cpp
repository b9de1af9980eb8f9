// tzvctl backup DIR and tzvctl restore DIR: everything an amplifier holds,
// its live state and its 20 presets, into a folder of preset files and back.
#include "tools/tzvctl_backup.h"
#include "link/AmpBackup.h"
#include "link/DeviceTasks.h"
#include "tools/tzvctl_common.h"

#include <iostream>
#include <unistd.h>

namespace
{
// Copies an amplifier's settings to a folder or back by starting an AmpTransfer and waiting for
// it. Both commands read their options, check the folder and ask for consent before they connect.
// The transfer then reports to a Reporter, which saves texts as they arrive and records the end,
// while await keeps the message loop running until that end is seen. A backup that fails midway
// keeps its files and is marked incomplete.
const char* const soundWarning =
    "The amplifier plays each of its presets while they are read or written: the sound changes for a while, "
    "and the live state is put back at the end.";

// Asks whether to go on; `yes` answers for scripts. Without a terminal and
// without --yes the answer is no.
bool goOn (bool yes, const juce::String& command)
{
    if (yes)
        return true;
    // The test is on stdin, where the answer would come from, so a script with redirected input is
    // refused instead of left waiting.
    if (! isatty (STDIN_FILENO))
    {
        std::cerr << "tzvctl: " << command << ": " << soundWarning << "\ntzvctl: " << command
                  << ": not started: give --yes to run it without a terminal\n";
        return false;
    }
    std::cerr << soundWarning << "\nGo on? [y/N] ";
    std::string answer;
    // At end of input the answer stays empty, which counts as no, like anything but the three
    // words below.
    std::getline (std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

// Says what is under way on stderr, one line per step, when it is a terminal
// or asked for.
struct Reporter : AmpTransfer::Listener
{
    void transferProgress (int done, int total, const juce::String& what) override
    {
        // done counts the finished steps from 0, so the step under way is one more: done 0 of 21
        // prints [1/21].
        if (what.isNotEmpty() && isatty (STDERR_FILENO))
            std::cerr << "  [" << done + 1 << "/" << total << "] " << what << "\n";
    }
    juce::String textRead (int number, const juce::String& text) override
    {
        // restoreCommand leaves folder unset, so nothing is written then. In a backup each text is
        // saved on arrival, and a failed write is handed back to the transfer as an error text.
        if (folder == juce::File())
            return {};
        const auto written = backupfolder::writeText (folder, number, text);
        if (written.failed())
            return "writing " + folder.getChildFile (backupfolder::presetFileName (number)).getFullPathName()
                   + " failed: " + written.getErrorMessage();
        return {};
    }
    void transferFinished (const juce::String& e, bool) override
    {
        error = e;
        // await polls this flag and then reads error, so error has to be set before it.
        finished = true;
    }

    juce::File folder;
    juce::String error;
    bool finished = false;
};

struct Call
{
    juce::String folder;
    bool yes = false, presetsOnly = false, liveOnly = false, otherModel = false;
};

// The restore flag guards three options; in a backup they reach the "-" test and are refused as
// unexpected.
juce::String readCall (const juce::StringArray& args, bool restore, Call& call)
{
    for (const auto& a : args)
    {
        if (a == "--yes")
            call.yes = true;
        else if (restore && a == "--presets-only")
            call.presetsOnly = true;
        else if (restore && a == "--live-only")
            call.liveOnly = true;
        else if (restore && a == "--other-model")
            call.otherModel = true;
        else if (a.startsWith ("-") || call.folder.isNotEmpty())
            return "unexpected argument '" + a + "'";
        else
            call.folder = a;
    }
    if (call.folder.isEmpty())
        return restore ? "restore takes the backup's folder: restore DIR" : "backup takes a folder: backup DIR";
    if (call.presetsOnly && call.liveOnly)
        return "give --presets-only or --live-only, not both";
    return {};
}

// Runs a transfer that was started and waits for its end.
juce::String await (DeviceLink& link, AmpTransfer& transfer, Reporter& reporter, const juce::String& started)
{
    // An error from the start means that no transfer is running, so there is no end to wait for.
    if (started.isNotEmpty())
        return started;
    link.waitFor ([&reporter] { return reporter.finished; }, 30 * 60 * 1000);
    // A lost link ends the wait at once; the transfer then ends too, saying
    // during which step.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    // Dispatching messages, rather than sleeping, lets the transfer deliver its last callback
    // during these two seconds.
    while (! reporter.finished && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    if (! reporter.finished)
    {
        transfer.cancel();
        return "the amplifier stopped answering";
    }
    return reporter.error;
}
} // namespace

int backupCommand (const juce::StringArray& args, const DeviceChoice& choice)
{
    Call call;
    if (const auto error = readCall (args, false, call); error.isNotEmpty())
        return wrongCall (error);
    const auto folder = fileFromArgument (call.folder);
    // Noted before prepare, which may create the folder: after a refusal only a folder made by
    // this call is removed, never one the user already had.
    const bool existed = folder.isDirectory();
    if (const auto ready = backupfolder::prepare (folder); ready.failed())
        return fail ("backup: " + ready.getErrorMessage());
    if (! goOn (call.yes, "backup"))
    {
        if (! existed)
            folder.deleteFile(); // made just now, and still empty
        return 1;
    }

    // The order of these locals matters: the link uses the tree, and the transfer uses link, tree
    // and reporter. They are destroyed in reverse, so the transfer goes first.
    Tree tree;
    DeviceLink link (tree, createPlatform (choice));
    if (const auto error = link.connect(); error.isNotEmpty())
        return fail ("backup: " + error);
    backupfolder::Facts facts;
    // Name and model come from what the device told on connecting, so they can't be filled in
    // earlier.
    facts.name = link.told().deviceName;
    facts.model = amplifierModelName (link.told().modelIndex);
    facts.serial = usbSerialOf (choice);
    facts.version = TZV_VERSION;

    Reporter reporter;
    reporter.folder = folder;
    AmpTransfer transfer (link.osc(), tree, reporter);
    const auto error = await (link, transfer, reporter, transfer.startBackup (facts.name));
    // The facts are written after a failed transfer too, with the problem noted, so that a partial
    // folder can be told from a complete one.
    facts.complete = error.isEmpty();
    facts.problem = error;
    if (const auto written = backupfolder::writeFacts (folder, facts); written.failed())
        return fail ("backup: " + written.getErrorMessage());
    if (error.isNotEmpty())
        return fail ("backup: " + error + "; the files read so far are in " + folder.getFullPathName()
                     + ", marked incomplete in amplifier.json (its live state is in live.tzv)");
    std::cout << "backed up " << facts.model << " \"" << facts.name << "\": live.tzv and 20 presets in "
              << folder.getFullPathName() << "\n";
    return 0;
}

int restoreCommand (const juce::StringArray& args, const DeviceChoice& choice)
{
    Call call;
    if (const auto error = readCall (args, true, call); error.isNotEmpty())
        return wrongCall (error);
    const auto folder = fileFromArgument (call.folder);
    backupfolder::Facts facts;
    AmpBackupSet set;
    // The backup is read before the question and the connection, so a folder that can't be read
    // ends the command with the amplifier untouched.
    if (const auto read = backupfolder::read (folder, facts, set, call.liveOnly); read.failed())
        return fail ("restore: " + read.getErrorMessage());
    if (! goOn (call.yes, "restore"))
        return 1;

    Tree tree;
    DeviceLink link (tree, createPlatform (choice));
    if (const auto error = link.connect(); error.isNotEmpty())
        return fail ("restore: " + error);
    const auto model = amplifierModelName (link.told().modelIndex);
    // Compared by model name, since that is what the backup holds. The check comes after
    // connecting but before the transfer starts, so a mismatch sends no settings.
    if (model != facts.model && ! call.otherModel)
        return fail ("restore: the backup is of a " + facts.model + ", the amplifier is a " + model
                     + "; give --other-model to restore it anyway");

    Reporter reporter;
    AmpTransfer transfer (link.osc(), tree, reporter);
    // The two flags select presets and live state: --live-only gives false and true,
    // --presets-only true and false, neither option true for both. readCall refuses the pair
    // together, so at least one part is always restored.
    const auto error = await (link, transfer, reporter, transfer.startRestore (set, ! call.liveOnly, ! call.presetsOnly));
    if (error.isNotEmpty())
        return fail ("restore: " + error);
    for (const auto& remark : transfer.remarks())
        std::cout << "note: " << remark << "\n";
    std::cout << "restored " << (call.liveOnly ? "the live state" : call.presetsOnly ? "presets 2 to 20" : "presets 2 to 20 and the live state")
              << " from " << folder.getFullPathName() << "\n";
    return 0;
}
