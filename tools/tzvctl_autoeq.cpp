// tzvctl eq fit: the channel's free bands fitted so that the measured
// speaker follows a target, written into a preset file or sent.
#include "link/DeviceTasks.h"
#include "measure/AutoEq.h"
#include "model/PresetText.h"
#include "tools/tzvctl_common.h"
#include "tools/tzvctl_measure.h"

namespace
{
// Fits a channel's equaliser bands to a measurement and a target, and puts the result into a
// preset file, onto the amplifier, or only into a printed report. Options are read into this
// struct, whose request goes to fitAutoEq as it stands, with the target added by readTarget. The
// target and measurement are loaded before a device is contacted. The fit then runs on a tree from
// --settings, on a default tree, or inside changeOnDevice, and applyAutoEq puts it into that tree.
struct FitCall
{
    juce::String measurement, settings, through, target = "flat", into;
    // Stays -1 until --channel is read, which is how a missing channel is noticed; 0 is A and 1 is
    // B.
    int channel = -1;
    AutoEqRequest request;
};

// A whole decimal number: an optional sign, digits, at most one point with digits around it.
bool isNumber (const juce::String& s)
{
    // "-3.5" loses its sign and splits into "3" and "5". "20" has no point, so its fraction is
    // empty and allowed, while "3." and ".5" fail for want of digits on one side. "1.2.3" leaves
    // "2.3" as the fraction, whose point is refused. The finite test catches digit strings too
    // long for a double.
    const auto t = s.trim();
    const auto body = t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t;
    const auto whole = body.upToFirstOccurrenceOf (".", false, false), fraction = body.fromFirstOccurrenceOf (".", false, false);
    return whole.isNotEmpty() && whole.containsOnly ("0123456789") && fraction.containsOnly ("0123456789")
        && (! body.containsChar ('.') || fraction.isNotEmpty()) && std::isfinite (t.getDoubleValue());
}

// The call's options; an error text when it can't be read.
juce::String readFitCall (const juce::StringArray& args, FitCall& call)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (! a.startsWith ("--"))
        {
            if (call.measurement.isNotEmpty())
                return "what is '" + a + "'?";
            call.measurement = a;
            continue;
        }
        // Every option of this command takes a value, so one check serves them all, and an unknown
        // option at the end is told that it needs one.
        if (i + 1 >= args.size())
            return a + " needs a value";
        const auto value = args[++i];
        if (a == "--channel")
        {
            if (value != "A" && value != "B")
                return "--channel takes A or B";
            call.channel = value == "A" ? 0 : 1;
        }
        else if (a == "--settings")
            call.settings = value;
        else if (a == "--through")
            call.through = value;
        else if (a == "--target")
            call.target = value;
        else if (a == "--into")
            call.into = value;
        else if (a == "--range")
        {
            // The split is at the first hyphen: "20-300" gives 20 and 300, while "-5-300" gives an
            // empty lower end, which isNumber refuses.
            const auto lo = value.upToFirstOccurrenceOf ("-", false, false), hi = value.fromFirstOccurrenceOf ("-", false, false);
            if (! isNumber (lo) || ! isNumber (hi) || lo.getDoubleValue() < 20.0 || hi.getDoubleValue() > 20000.0
                || lo.getDoubleValue() >= hi.getDoubleValue())
                return "--range takes LO-HI in Hz from 20 to 20000, LO below HI (e.g. 20-300)";
            call.request.loHz = lo.getDoubleValue();
            call.request.hiHz = hi.getDoubleValue();
        }
        else if (a == "--bands")
        {
            // An empty value passes containsOnly but reads as 0, so the lower bound refuses it.
            if (! value.containsOnly ("0123456789") || value.getIntValue() < 1 || value.getIntValue() > 8)
                return "--bands takes a whole number from 1 to 8";
            call.request.bands = value.getIntValue();
        }
        else if (a == "--max-boost")
        {
            if (! isNumber (value) || value.getDoubleValue() < 0.0 || value.getDoubleValue() > 15.0)
                return "--max-boost takes dB from 0 to 15";
            call.request.maxBoostDb = value.getDoubleValue();
        }
        else
            return "what is '" + a + "'?";
    }
    if (call.measurement.isEmpty() || call.channel < 0)
        return "give a measurement file and --channel A or B";
    call.request.channel = call.channel;
    return {};
}

// The target of the call; 1 and the reason printed when its file can't be
// read, 2 for a wrong call, else -1.
int readTarget (const juce::String& text, AutoEqTarget& target)
{
    // Flat needs no data, so the target stays as it was constructed.
    if (text == "flat")
        return -1;
    if (text.startsWith ("tilt:"))
    {
        // "tilt:-1" gives -1 dB per octave; both directions are held to 6 by the absolute value.
        const auto db = text.fromFirstOccurrenceOf ("tilt:", false, false);
        if (! isNumber (db) || std::abs (db.getDoubleValue()) > 6.0)
            return wrongCall ("eq fit: --target tilt:DB takes dB per octave from -6 to 6");
        target.kind = AutoEqTarget::Kind::tilt;
        target.dbPerOctave = db.getDoubleValue();
        return -1;
    }
    juce::String fileText;
    // Whatever is neither flat nor a tilt is taken as a file name, so a misspelt target is
    // reported as a file that can't be read.
    if (const auto r = readTextFile (fileFromArgument (text), fileText); r.failed())
        return fail (r.getErrorMessage());
    if (const auto error = readMeasurement (fileText, target.curve); error.isNotEmpty())
        return fail (text + ": " + error);
    target.kind = AutoEqTarget::Kind::curve;
    return -1;
}
} // namespace

int eqFit (const juce::StringArray& args, bool deviceGiven, const DeviceChoice& choice)
{
    FitCall call;
    if (const auto error = readFitCall (args, call); error.isNotEmpty())
        return wrongCall ("eq fit: " + error);
    if (call.into.isNotEmpty() && deviceGiven)
        return wrongCall ("eq fit: give --into OUT.tzv or --device DEVICE, not both");
    if (call.settings.isNotEmpty() && deviceGiven)
        return wrongCall ("eq fit: with --device the amplifier's own settings are fitted; leave out --settings");
    if (const int status = readTarget (call.target, call.request.target); status >= 0)
        return status;

    // The measurement, and with --through the settings it was measured with.
    LoadedMeasurement m;
    if (const auto error = readMeasurementFile (call.measurement, m.data); error.isNotEmpty())
        return fail (error);
    // The filters that were active during the measurement are kept beside the data, separate from
    // the settings being fitted; both are for the same channel.
    if (call.through.isNotEmpty())
    {
        Tree then;
        juce::String thenTitle;
        if (const auto error = loadFile (then, call.through, thenTitle); error.isNotEmpty())
            return fail (call.through + ": " + error);
        m.throughAmplifier = true;
        m.then = channelFilters (then, call.channel);
    }

    if (deviceGiven)
    {
        Tree tree;
        juce::String report;
        bool refused = false;
        // The fit runs inside the callback, on the tree that changeOnDevice works with, so no
        // preset file is involved. A fit error is returned as the callback's text before
        // applyAutoEq runs, so the tree gets no new bands from it.
        const auto error = changeOnDevice (tree, createPlatform (choice), [&] (std::vector<Cnode*>& changed) {
            const auto result = fitAutoEq (tree, m, call.request);
            report = result.report();
            if (result.error.isNotEmpty())
            {
                refused = true;
                return "eq fit: " + result.error;
            }
            changed = applyAutoEq (tree, call.channel, result);
            return juce::String();
        });
        if (error.isNotEmpty())
            return fail (error);
        writeOut (report);
        return 0;
    }

    // Without --settings the fit starts from a newly constructed tree, and the title keeps this
    // marker text for the file written below.
    Tree tree;
    juce::String title = "BEGIN_OSC_DATA";
    if (call.settings.isNotEmpty())
        if (const auto error = loadFile (tree, call.settings, title); error.isNotEmpty())
            return fail (call.settings + ": " + error);
    const auto result = fitAutoEq (tree, m, call.request);
    if (result.error.isNotEmpty())
        return fail ("eq fit: " + result.error);
    writeOut (result.report());
    // The list of changed nodes isn't needed here, because the whole tree is written out. Without
    // --into the command ends with the report alone and no file is touched.
    applyAutoEq (tree, call.channel, result);
    if (call.into.isNotEmpty())
        if (const auto written = writeFileSafely (fileFromArgument (call.into), presetFileText (title, tree)); written.failed())
            return fail (call.into + ": " + written.getErrorMessage());
    return 0;
}
