/*
 * Turns a command line into measurements, filters and output. takeMeasureCall runs first in
 * predict and align: it reads the measurement files into a PredictCall, keeps the settings path
 * and hands the other options back as pairs, which each command then reads itself. The option
 * readers return -1 to go on and an exit status of 0 or more to stop. The options are checked
 * before the settings file is loaded onto a Tree, and the result goes to stdout.
 */
#include "tools/tzvctl_measure.h"
#include "display/ResponseTable.h"
#include "link/DeviceTasks.h"
#include "measure/Alignment.h"
#include "measure/PredictTable.h"
#include "model/Nodes.h"
#include "model/PresetText.h"
#include "tools/tzvctl_common.h"

#include <algorithm>
#include <functional>
#include <iostream>

namespace
{
// Reads a --measure value, "A=FILE" or "A=FILE@THROUGH.tzv", into the call;
// the exit status when it can't (2 for a wrong call, 1 for a file), else -1.
int readMeasureOption (const juce::String& command, const juce::String& option, PredictCall& call)
{
    const auto name = option.upToFirstOccurrenceOf ("=", false, false);
    const int c = name == "A" ? 0 : (name == "B" ? 1 : -1);
    // Without an equals sign the whole option becomes the name, so a bare A gets index 0 above and
    // is refused by the second half of this test.
    if (c < 0 || ! option.contains ("="))
        return wrongCall (command + ": --measure takes A=FILE or B=FILE, optionally FILE@THROUGH.tzv");
    if (call.channel[c].has_value())
        return wrongCall (command + ": channel " + name + " is measured twice");
    const auto value = option.fromFirstOccurrenceOf ("=", false, false);
    const auto file = value.upToLastOccurrenceOf ("@", false, false);
    const auto through = value.contains ("@") ? value.fromLastOccurrenceOf ("@", false, false) : juce::String();
    if (file.isEmpty() || (value.contains ("@") && through.isEmpty()))
        return wrongCall (command + ": --measure " + option + ": a file is missing");
    LoadedMeasurement m;
    if (const auto error = readMeasurementFile (file, m.data); error.isNotEmpty())
        return fail (error);
    // The second file is read onto a tree of its own, so its settings don't mix with those the
    // command loads later. Only the filters of the measured channel are kept from it.
    if (through.isNotEmpty())
    {
        Tree then;
        juce::String title;
        if (const auto error = loadFile (then, through, title); error.isNotEmpty())
            return fail (through + ": " + error);
        m.throughAmplifier = true;
        m.then = channelFilters (then, c);
    }
    // Stored only after both files were read, so a failed option leaves the channel empty.
    call.channel[c] = std::move (m);
    return -1;
}

} // namespace

juce::String readMeasurementFile (const juce::String& path, Measurement& out)
{
    juce::String text;
    if (const auto r = readTextFile (fileFromArgument (path), text); r.failed())
        return r.getErrorMessage();
    // The path is put in front here, while the read error above is returned as it comes.
    if (const auto error = readMeasurement (text, out); error.isNotEmpty())
        return path + ": " + error;
    return {};
}

int takeMeasureCall (const juce::String& command, const juce::StringArray& args, PredictCall& call,
                     juce::String& settingsPath, juce::StringArray& rest)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // The first word without dashes is the settings file. A second one is refused, and so is
        // an option at the end with no value after it. For x.tzv --measure A=m.txt --points 50,
        // settingsPath becomes x.tzv and rest holds --points and 50.
        if (! a.startsWith ("--") && settingsPath.isEmpty())
            settingsPath = a;
        else if (! a.startsWith ("--") || i + 1 >= args.size())
            return wrongCall (command + ": what is '" + a + "'?");
        else if (a == "--measure")
        {
            if (const int status = readMeasureOption (command, args[++i], call); status >= 0)
                return status;
        }
        else
            rest.addArray ({ a, args[++i] });
    }
    return -1;
}

// predict SETTINGS --measure A=FILE[@THROUGH.tzv] [--measure B=...] [--hz LIST | --points N] [--smooth N]
int predict (const juce::StringArray& args)
{
    PredictCall call;
    juce::String settingsPath;
    juce::StringArray options;
    if (const int status = takeMeasureCall ("predict", args, call, settingsPath, options); status >= 0)
        return status;
    for (int i = 0; i + 1 < options.size(); i += 2)
    {
        const auto& option = options[i];
        const auto& value = options[i + 1];
        if (option == "--hz")
        {
            juce::String error;
            if (! parseFrequencyList (value, call.hz, error))
                return wrongCall ("predict: --hz: " + error);
            // With less_equal an equal neighbour counts as out of order, so 100,100,200 is refused
            // as well as 200,100.
            if (! std::is_sorted (call.hz.begin(), call.hz.end(), std::less_equal<double>()))
                return wrongCall ("predict: --hz: the frequencies must rise");
        }
        else if (option == "--points")
        {
            const int n = value.getIntValue();
            // The digit test keeps out trailing text, which getIntValue would pass over: 50x would
            // read as 50.
            if (! value.containsOnly ("0123456789") || n < 2 || n > 100000)
                return wrongCall ("predict: --points takes a whole number from 2 to 100000");
            // Replaces the list an earlier --hz may have left.
            call.hz = logSpacedFrequencies (n);
        }
        else if (option == "--smooth")
        {
            call.smoothing = value.getIntValue();
            if (! juce::StringArray { "1", "3", "6", "12", "24" }.contains (value))
                return wrongCall ("predict: --smooth takes 1, 3, 6, 12 or 24 (1/N octave)");
        }
        else
            return wrongCall ("predict: what is '" + option + "'?");
    }
    // One measured channel is enough here, while align needs both.
    if (settingsPath.isEmpty() || ! (call.channel[0].has_value() || call.channel[1].has_value()))
        return wrongCall ("predict takes SETTINGS and at least one --measure A=FILE or B=FILE");

    Tree tree;
    juce::String title;
    if (const auto error = loadFile (tree, settingsPath, title); error.isNotEmpty())
        return fail (settingsPath + ": " + error);
    // The filters of both channels are taken, even when just one was measured.
    const ChannelFilters now[2] = { channelFilters (tree, 0), channelFilters (tree, 1) };
    writeOut (predictionCsv (call, now));
    return 0;
}

int align (const juce::StringArray& args, bool deviceGiven, const DeviceChoice& choice)
{
    PredictCall call;
    juce::String settingsPath, into;
    juce::StringArray options;
    if (const int status = takeMeasureCall ("align", args, call, settingsPath, options); status >= 0)
        return status;
    for (int i = 0; i + 1 < options.size(); i += 2)
    {
        if (options[i] != "--into")
            return wrongCall ("align: what is '" + options[i] + "'?");
        into = options[i + 1];
    }
    if (settingsPath.isEmpty() || ! call.channel[0].has_value() || ! call.channel[1].has_value())
        return wrongCall ("align takes SETTINGS, --measure A=FILE and --measure B=FILE");
    if (into.isNotEmpty() && deviceGiven)
        return wrongCall ("align: give --into OUT.tzv or --device DEVICE, not both");

    Tree tree;
    juce::String title;
    if (const auto error = loadFile (tree, settingsPath, title); error.isNotEmpty())
        return fail (settingsPath + ": " + error);
    const auto proposal = proposeAlignment (tree, *call.channel[0], *call.channel[1]);
    if (proposal.error.isNotEmpty())
        return fail ("align: " + proposal.error);
    writeOut (describeAlignment (tree, proposal));

    // The report above describes the tree before this call adjusts it; the file or the device
    // below gets the adjusted values. A file is written even when nothing changed, while the
    // device is then left alone.
    const auto changed = applyAlignment (tree, proposal);
    if (into.isNotEmpty())
    {
        if (const auto written = writeFileSafely (fileFromArgument (into), presetFileText (title, tree)); written.failed())
            return fail (into + ": " + written.getErrorMessage());
    }
    else if (deviceGiven && ! changed.empty())
    {
        // The amplifier takes the adjusted delay nodes as SETTINGS now has
        // them, every one confirmed.
        Tree onDevice;
        // The nodes pushed into sent belong to onDevice, not to tree, so the values have to be
        // copied across first.
        const auto error = changeOnDevice (onDevice, createPlatform (choice), [&] (std::vector<Cnode*>& sent) {
            for (auto* node : changed)
            {
                Cnode* target = onDevice.findNode (node->getAddress() + 1);
                // The values are matched by order of visit: the first index read from node goes to
                // the first parameter of target. Both nodes must therefore list the same
                // parameters in the same order.
                std::vector<int> steps;
                node->forEachParam ([&] (Cparam& p) { steps.push_back (p.index); });
                size_t k = 0;
                target->forEachParam ([&] (Cparam& p) { p.index = steps[k++]; });
                sent.push_back (target);
            }
            return juce::String();
        });
        if (error.isNotEmpty())
            return fail (error);
    }
    return 0;
}
