// tzvctl: amplifier settings from the command line. Shares the preset
// reader and writer and the device link with TZV Controller.
#include "link/DeviceTasks.h"
#include "link/UdpSimulator.h"
#include "model/Nodes.h"
#include "model/TextBytes.h"
#include "display/ResponseTable.h"
#include "presets/EqFit.h"
#include "presets/PresetDiff.h"
#include "model/PresetText.h"
#include "service/ServeCommand.h"
#include "tools/tzvctl_backup.h"
#include "tools/tzvctl_common.h"
#include "tools/tzvctl_measure.h"
#include "tools/tzvctl_sweep.h"
#include "tools/tzvctl_usb.h"
#include "tzvctl_usage.h" // from tools/tzvctl.txt, which also makes the manual page

#include <algorithm>
#include <cstring>
#include <iostream>

namespace
{
// Turns one command line into one call and its exit status. main takes the --device options out
// first, settles which amplifier is meant, and then matches the command word and argument count to
// a function here or in the other tzvctl sources. The functions here load a Tree from a preset
// file or exchange it with a device through createPlatform, and print results on stdout and errors
// on stderr. Input is read and checked before a target file is written or a device is contacted,
// so a bad argument or file changes nothing.
int printResponse (const juce::StringArray& args)
{
    std::vector<double> hz = logSpacedFrequencies (241);
    juce::String error;
    if (args.size() == 3 && args[1] == "--points")
    {
        // Both tests are needed: getIntValue reads "12x" as 12, which containsOnly refuses, while
        // an empty value passes containsOnly but reads as 0 and fails the lower bound.
        const int n = args[2].getIntValue();
        if (! args[2].containsOnly ("0123456789") || n < 2 || n > 100000)
            error = "--points takes a whole number from 2 to 100000";
        else
            hz = logSpacedFrequencies (n);
    }
    else if (args.size() == 3 && args[1] == "--hz")
        parseFrequencyList (args[2], hz, error);
    else if (args.size() != 1)
        error = "response takes FILE and optionally --points N or --hz F1,F2,...";
    if (error.isNotEmpty())
    {
        std::cerr << "tzvctl: " << error << "\n";
        return 1;
    }

    Tree tree;
    juce::String title;
    // The options are settled before the preset is opened, so a wrong option is reported even when
    // the file is missing too.
    error = loadFile (tree, args[0], title);
    if (error.isNotEmpty())
    {
        std::cerr << "tzvctl: " << args[0] << ": " << error << "\n";
        return 1;
    }
    EqDisplayState state;
    displayStateFromTree (tree, state);
    writeOut (responseCsv (state, hz));
    return 0;
}

// One bad file doesn't stop the run: each gets its own line on stdout, and the status becomes 1 if
// at least one failed.
int checkFiles (const juce::StringArray& files)
{
    int status = 0;
    for (const auto& f : files)
    {
        // A new tree for each file, so that settings read from one can't carry over into the next.
        Tree tree;
        juce::String title;
        const auto error = loadFile (tree, f, title);
        std::cout << f << ": " << (error.isEmpty() ? juce::String ("ok") : error) << "\n";
        if (error.isNotEmpty())
            status = 1;
    }
    return status;
}

int formatFile (const juce::String& path)
{
    Tree tree;
    juce::String title;
    const auto error = loadFile (tree, path, title);
    if (error.isNotEmpty())
    {
        std::cerr << "tzvctl: " << path << ": " << error << "\n";
        return 1;
    }
    // The text is written anew from the tree and goes to stdout; the file itself is left as it
    // was.
    writeOut (presetFileText (title, tree));
    return 0;
}

//==============================================================================
int deviceInfo (const DeviceChoice& choice)
{
    DeviceInfo info;
    const auto error = readDeviceInfo (createPlatform (choice), info);
    if (error.isNotEmpty())
        return fail (error);
    const auto model = amplifierModelName (info.model);
    std::cout << "name: " << info.name << "\n"
              << "model: " << (model.isEmpty() ? juce::String ("unknown") : model) << "\n";
    return 0;
}

int devicePull (const DeviceChoice& choice, const juce::String& path)
{
    Tree tree;
    juce::String text;
    const auto error = pullPreset (tree, createPlatform (choice), text);
    if (error.isNotEmpty())
        return fail (error);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // Reached only after a complete pull, so a device that fails to answer leaves an existing file
    // at this path alone.
    const auto written = writeFileSafely (target, text);
    if (written.failed())
        return fail (target.getFullPathName() + ": " + written.getErrorMessage());
    return 0;
}

int devicePush (const DeviceChoice& choice, const juce::String& path)
{
    Tree tree;
    juce::String text;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // The file is read before createPlatform is called, so an unreadable path ends the command
    // without contacting the amplifier.
    if (const auto read = readTextFile (file, text); read.failed())
        return fail (read.getErrorMessage());
    const auto error = pushPreset (tree, createPlatform (choice), text);
    if (error.isNotEmpty())
        return fail (path + ": " + error);
    return 0;
}

//==============================================================================
// eq import FILE --channel A|B|AB (--into PRESET | --device DEV); eq export PRESET --channel A|B
struct EqCall
{
    // An error that is not empty makes the other fields meaningless, so callers test it first. In
    // channels, 0 stands for A and 1 for B.
    juce::String file, into, error;
    std::vector<int> channels;
};

// Shared by import and export; allowBoth decides whether AB is accepted. The loop stops at the
// first error, a repeated option replaces the earlier value, and a second file name is refused as
// an unexpected argument.
EqCall readEqCall (const juce::StringArray& args, bool allowBoth)
{
    EqCall call;
    for (int i = 0; i < args.size() && call.error.isEmpty(); ++i)
    {
        // Tested before either option is handled, because both branches below step i onto the
        // value without looking at the size again.
        if ((args[i] == "--channel" || args[i] == "--into") && i + 1 >= args.size())
            call.error = args[i] + " needs a value";
        else if (args[i] == "--channel")
        {
            const auto c = args[++i];
            if (c == "A" || c == "a")
                call.channels = { 0 };
            else if (c == "B" || c == "b")
                call.channels = { 1 };
            else if (allowBoth && (c == "AB" || c == "ab"))
                call.channels = { 0, 1 };
            else
                call.error = "--channel takes A" + juce::String (allowBoth ? ", B or AB" : " or B");
        }
        else if (args[i] == "--into")
            call.into = args[++i];
        else if (call.file.isEmpty() && ! args[i].startsWith ("--"))
            call.file = args[i];
        else
            call.error = "unexpected argument '" + args[i] + "'";
    }
    // This check is what lets callers use channels.front(): a call without an error has at least
    // one channel.
    if (call.error.isEmpty() && (call.file.isEmpty() || call.channels.empty()))
        call.error = "give a file and --channel";
    return call;
}

// Fits the filters onto each channel of the tree; the nodes it changed and the report.
juce::String fitOntoTree (Croot& tree, const FilterText& filters, const std::vector<int>& channels, std::vector<Cnode*>& changed)
{
    juce::String report;
    StoredBand current[8];
    float preamp = 0.0f;
    // The first channel's bands are the basis of the one fit. With AB, channel A is read and the
    // same fit is then applied to A and B, so B's own bands play no part in it.
    bandsFromTree (tree, channels.front(), current, preamp);
    const auto fit = fitFilterText (filters, current);
    for (int c : channels)
    {
        applyFitToTree (fit, tree, c);
        auto* ch = tree.channels[c];
        // All bands of the channel are listed as changed, whether or not the fit gave them new
        // values. The pointers lead into the tree, so the list must not outlive it.
        for (auto* band : ch->peq->bands)
            changed.push_back (band);
        // The gain node is listed only when the filter text carried a preamp; otherwise the caller
        // has no reason to write or send it.
        if (fit.hasPreamp)
            changed.push_back (ch->xover->gain);
    }
    return fit.report (filters);
}

int eqImport (const juce::StringArray& args, bool deviceGiven, const DeviceChoice& choice)
{
    const auto call = readEqCall (args, true);
    if (call.error.isNotEmpty())
        return wrongCall ("eq import: " + call.error);
    // The two sides are equal exactly when neither or both targets were given: with no --into and
    // no --device both are true, with both options both are false.
    if (call.into.isEmpty() == ! deviceGiven)
        return wrongCall ("eq import: give either --into PRESET or --device DEVICE");

    juce::String text;
    if (const auto read = readTextFile (fileFromArgument (call.file), text); read.failed())
        return fail (read.getErrorMessage());
    FilterText filters;
    // The filters are parsed before a preset is read or a device is contacted, which is what makes
    // "nothing was changed" true here.
    if (const auto error = readFilterText (text, filters); error.isNotEmpty())
        return fail (call.file + ": " + error + "; nothing was changed");

    Tree tree;
    juce::String report;
    if (deviceGiven)
    {
        // The lambda fills the list of changed nodes and returns an empty text, meaning no error.
        // It also sets report by reference, which is printed only if the whole exchange succeeded,
        // so a failed one doesn't look like a finished import.
        const auto error = changeOnDevice (tree, createPlatform (choice), [&] (std::vector<Cnode*>& changed) {
            report = fitOntoTree (tree, filters, call.channels, changed);
            return juce::String();
        });
        if (error.isNotEmpty())
            return fail (error);
        writeOut (report);
        return 0;
    }

    const auto target = fileFromArgument (call.into);
    juce::String presetText;
    if (const auto read = readTextFile (target, presetText); read.failed())
        return fail (read.getErrorMessage());
    if (const auto r = readPresetText (presetText, tree); ! r.wasOk())
        return fail (call.into + ": " + r.describe() + "; nothing was changed");
    std::vector<Cnode*> changed;
    report = fitOntoTree (tree, filters, call.channels, changed);
    // The original text is the base and only the changed nodes are handed over for replacement,
    // unlike format, which writes the whole preset from the tree. The text must therefore be the
    // one the tree was read from.
    if (const auto written = writeFileSafely (target, presetTextReplacing (presetText, changed)); written.failed())
        return fail (target.getFullPathName() + ": " + written.getErrorMessage());
    writeOut (report);
    return 0;
}

int eqExport (const juce::StringArray& args)
{
    const auto call = readEqCall (args, false);
    // The shared reader accepts --into, so export has to refuse it here. AB was already refused by
    // passing false, which leaves exactly one channel to export.
    if (call.error.isNotEmpty() || call.into.isNotEmpty())
        return wrongCall ("eq export: " + (call.error.isNotEmpty() ? call.error : juce::String ("--into is for eq import")));
    Tree tree;
    juce::String title;
    if (const auto error = loadFile (tree, call.file, title); error.isNotEmpty())
        return fail (call.file + ": " + error);
    StoredBand bands[8];
    float preamp = 0.0f;
    bandsFromTree (tree, call.channels.front(), bands, preamp);
    const juce::String heading = "TZV Controller, channel " + juce::String (call.channels.front() == 0 ? "A" : "B")
                                 + " of \"" + title + "\"";
    writeOut (filterTextFromBands (bands, preamp, heading));
    return 0;
}

//==============================================================================
// diff A B: each a preset file or device:DEV. 0 the same, 1 they differ, 2 an error.
const char* const devicePrefix = "device:";

// The operand's preset text (a file's content, or the device's state pulled
// now); false after the reason was printed.
bool operandText (const juce::String& operand, juce::String& text)
{
    // Both kinds of operand end as preset text, so the comparison needn't know where a side came
    // from.
    if (! operand.startsWith (devicePrefix))
    {
        // Read as the comparison will read it, so that a bad line is found now.
        const auto read = readTextFile (fileFromArgument (operand), text);
        if (read.failed())
        {
            std::cerr << "tzvctl: " << read.getErrorMessage() << "\n";
            return false;
        }
        if (const auto r = readPresetTextAlone (text); ! r.wasOk())
        {
            std::cerr << "tzvctl: " << operand << ": " << r.describe() << "\n";
            return false;
        }
        return true;
    }
    DeviceChoice choice;
    std::string parseError;
    // Only what follows the prefix is parsed: "device:X" is read just as --device X would be.
    if (! parseDeviceChoice (operand.substring ((int) std::strlen (devicePrefix)).toStdString(), choice, parseError))
    {
        std::cerr << "tzvctl: " << operand << ": " << parseError << "\n";
        return false;
    }
    // A status of 0 or more means the choice of a USB amplifier has ended the command; a negative
    // one lets the pull go on.
    if (pickUsbAmplifier (choice, false) >= 0)
        return false;
    Tree tree;
    const auto error = pullPreset (tree, createPlatform (choice), text);
    if (error.isNotEmpty())
        std::cerr << "tzvctl: " << operand << ": " << error << "\n";
    return error.isEmpty();
}

// Errors return 2 rather than the usual 1, since 1 already tells a script that the settings
// differ.
int diffSettings (const juce::String& a, const juce::String& b)
{
    // Files first, each read as preset data, so that a missing file or a bad
    // line ends it before any device is pulled.
    juce::String texts[2];
    const juce::String operands[2] { a, b };
    // Two passes over the same pair, files first and devices second, while the index keeps each
    // side in place. For "device:X a.tzv", the first pass reads a.tzv into texts[1] and the second
    // pulls X into texts[0], so the differences still run from A to B.
    for (bool devices : { false, true })
        for (int i = 0; i < 2; ++i)
            if (operands[i].startsWith (devicePrefix) == devices && ! operandText (operands[i], texts[i]))
                return 2;

    const auto comparison = comparePresetTexts (texts[0], texts[1]);
    for (int i = 0; i < 2; ++i)
    {
        // Each side has its own read result, reported under the operand as it was typed.
        const auto& read = i == 0 ? comparison.a : comparison.b;
        if (! read.wasOk())
        {
            std::cerr << "tzvctl: " << operands[i] << ": " << read.describe() << "\n";
            return 2;
        }
    }
    juce::String out;
    for (const auto& d : comparison.differences)
        out << d.line() << "\n";
    writeOut (out);
    return comparison.differences.empty() ? 0 : 1;
}

// A virtual amplifier behind a UDP socket, for a peer in another process;
// with a log file, each setting it takes is appended there as its preset line.
int simulate (int port, int model, const juce::String& logPath)
{
    // Shared ownership: the simulator is given the same amplifier that the listener below is set
    // on.
    auto amp = std::make_shared<VirtualAmplifier> (model);
    std::unique_ptr<juce::FileOutputStream> log;
    if (logPath.isNotEmpty())
    {
        // An existing log is kept: a JUCE file stream opened on it starts writing at its end.
        log = std::make_unique<juce::FileOutputStream> (fileFromArgument (logPath));
        if (! log->openedOk())
            return fail ("can't write " + fileFromArgument (logPath).getFullPathName());
        // The lambda holds a plain pointer to the stream, which stays valid because log lives in
        // this frame and the loop below never leaves it. Each line is flushed at once, so another
        // process can read a setting while the simulator is still running.
        amp->setSettingListener ([out = log.get()] (const juce::String& line) {
            out->writeText (line + "\n", false, false, nullptr);
            out->flush();
        });
    }
    UdpSimulator simulator (amp, port);
    if (! simulator.isRunning())
        return fail ("can't bind UDP port " + juce::String (port));
    std::cerr << "tzvctl: virtual " << (model == 0 ? "TZV1000" : model == 1 ? "TZV2000" : "TZV3000")
              << " on udp:127.0.0.1:" << simulator.getPort() << "\n";
    // Keeps the amplifier, log and simulator alive until the process is ended from outside; a
    // successful simulate has no return.
    for (;;)
        juce::Thread::sleep (1000);
}

// Takes every --device out of the arguments: the last one is the choice,
// `texts` gets them all in order.
bool deviceFromArgs (juce::StringArray& args, DeviceChoice& choice, std::vector<std::string>& texts, juce::String& error)
{
    std::string value;
    std::string parseError;
    // The environment is read first, so that a --device on the command line replaces its choice.
    // An environment value that can't be parsed fails the call even if --device is given.
    if (! deviceChoiceFromEnvironment (choice, parseError))
    {
        error = parseError;
        return false;
    }
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--device" || args[i].startsWith ("--device="))
        {
            if (args[i] == "--device")
            {
                if (i + 1 >= args.size())
                {
                    error = "--device needs a value";
                    return false;
                }
                value = args[i + 1].toStdString();
                // Option and value leave the list together, so the commands later count and index
                // only their own arguments.
                args.removeRange (i, 2);
            }
            else
            {
                // Cut at the first "=" only, so a value that contains another one stays whole.
                value = args[i].fromFirstOccurrenceOf ("=", false, false).toStdString();
                args.remove (i);
            }
            // Each value is parsed, not just the last, so a bad one fails the call even when a
            // good one follows.
            if (! parseDeviceChoice (value, choice, parseError))
            {
                error = parseError;
                return false;
            }
            texts.push_back (value);
            // The removal moved the next argument into this position, and the step back cancels
            // the loop's increment. In "pull --device X f", f moves from index 3 to 1 and is
            // looked at next.
            --i;
        }
    }
    return true;
}
} // namespace


int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (textFromBytes (argv[i]));

    // Looked for anywhere in the arguments and before the device options are read, so help also
    // works beside an incomplete command or a bad device.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usageText;
        return 0;
    }
    if (args.isEmpty())
        return wrongCall ("no command given");

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Must be worked out before deviceFromArgs removes the options. It stays false for a device
    // that comes from the environment, so eq import, for one, still asks for --into or an explicit
    // --device then.
    const bool deviceGiven = std::any_of (args.begin(), args.end(), [] (const juce::String& a) {
        return a == "--device" || a.startsWith ("--device=");
    });
    DeviceChoice choice;
    std::vector<std::string> deviceTexts;
    juce::String error;
    if (! deviceFromArgs (args, choice, deviceTexts, error))
        return wrongCall (error);

    // With nothing but --device on the command line, args is empty by now. JUCE then returns an
    // empty string for args[0] and count is -1, so no command below matches.
    const auto command = args[0];
    const int count = args.size() - 1;
    // A service of several amplifiers checks each of them itself.
    const bool severalServed = command == "serve" && (args.contains ("--all") || deviceTexts.size() > 1);
    // A status of 0 or more ends the program here with that status; a negative one means the
    // command can go on with choice.
    if (! severalServed)
        if (const int status = pickAmplifierOnUsb (args, deviceGiven, choice); status >= 0)
            return status;
    if (command == "list" && count == 0)
        return listAmplifiersOnUsb();
    if (command == "defaults" && count == 0)
    {
        Tree tree;
        // The tree is written just as constructed, with no file read into it, so its initial
        // values are the defaults that get printed.
        writeOut (presetFileText ("BEGIN_OSC_DATA", tree));
        return 0;
    }
    // The array is built from a pointer and a length: begin() + 1 skips the command word and count
    // covers the rest. Commands tested without a count, such as predict, receive their arguments
    // unchecked.
    if (command == "check" && count >= 1)
        return checkFiles (juce::StringArray (args.begin() + 1, count));
    if (command == "format" && count == 1)
        return formatFile (args[1]);
    if (command == "predict")
        return predict (juce::StringArray (args.begin() + 1, count));
    if (command == "plot")
        return plot (juce::StringArray (args.begin() + 1, count));
    if (command == "align")
        return align (juce::StringArray (args.begin() + 1, count), deviceGiven, choice);
    if (command == "measure")
        return measureCommand (juce::StringArray (args.begin() + 1, count));
    if (command == "response" && count >= 1)
        return printResponse (juce::StringArray (args.begin() + 1, count));
    if (command == "info" && count == 0)
        return deviceInfo (choice);
    if (command == "pull" && count == 1)
        return devicePull (choice, args[1]);
    if (command == "push" && count == 1)
        return devicePush (choice, args[1]);
    // The subcommand is skipped as well, hence count - 1. "eq import f --channel A" has five
    // arguments, so count is 4 and three are passed on. With "eq" alone, count is 0 and args[1]
    // isn't looked at.
    if (command == "eq" && count >= 1 && args[1] == "import")
        return eqImport (juce::StringArray (args.begin() + 2, count - 1), deviceGiven, choice);
    if (command == "eq" && count >= 1 && args[1] == "fit")
        return eqFit (juce::StringArray (args.begin() + 2, count - 1), deviceGiven, choice);
    if (command == "eq" && count >= 1 && args[1] == "export")
        return eqExport (juce::StringArray (args.begin() + 2, count - 1));
    if (command == "diff" && count == 2)
        return diffSettings (args[1], args[2]);
    if (command == "diff")
        return wrongCall ("diff takes two settings, A and B: each a preset file or device:DEVICE");
    if (command == "simulate" && count >= 1)
    {
        juce::StringArray rest (args.begin() + 1, count);
        juce::String logPath;
        // The log option is removed first, so that port and model are found by position wherever
        // --log stood. A --log without a value stays in rest and is refused below.
        if (const int at = rest.indexOf ("--log"); at >= 0 && at + 1 < rest.size())
        {
            logPath = rest[at + 1];
            rest.removeRange (at, 2);
        }
        const int port = rest[0].getIntValue();
        const juce::StringArray models { "TZV1000", "TZV2000", "TZV3000" };
        // Without a model the index is 1, TZV2000. An unknown name gives -1, which the check below
        // refuses: "9000 TZV3000" gives port 9000 and model 2.
        const int model = rest.size() == 2 ? models.indexOf (rest[1]) : 1;
        if (rest.isEmpty() || rest.size() > 2 || rest.contains ("--log") || port < 1 || port > 65535
            || ! rest[0].containsOnly ("0123456789") || model < 0)
            return wrongCall ("simulate takes a port from 1 to 65535, optionally TZV1000, TZV2000 or TZV3000, "
                              "and optionally --log FILE");
        return simulate (port, model, logPath);
    }
    if (command == "backup")
        return backupCommand (juce::StringArray (args.begin() + 1, count), choice);
    if (command == "restore")
        return restoreCommand (juce::StringArray (args.begin() + 1, count), choice);
    if (command == "serve")
        return serveCommand (juce::StringArray (args.begin() + 1, count), choice, deviceTexts);
    // A known command gets here when its argument count or subcommand matched nothing above, such
    // as pull without a path; the list separates that from a mistyped command.
    if (juce::StringArray { "defaults", "check", "format", "response", "predict", "align", "plot", "info", "pull", "push", "simulate", "eq", "list", "diff" }.contains (command))
        return wrongCall ("wrong arguments for '" + command + "'");
    return wrongCall ("unknown command '" + command + "'");
}
