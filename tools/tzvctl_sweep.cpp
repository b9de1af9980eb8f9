/*
 * Reads several measurement files, has averagePositions combine them, writes the mean as one new
 * measurement file and prints a short report. measureCommand strips the word average and passes
 * the rest on, so argument 0 is the output and the inputs begin at 1. All inputs are read before
 * the output is written, and the first failure ends the command.
 */
#include "tools/tzvctl_sweep.h"
#include "measure/MeasurementWriter.h"
#include "measure/PositionAverage.h"
#include "tools/tzvctl_common.h"
#include "tools/tzvctl_measure.h"

#include <algorithm>

namespace
{
// dB with two decimals, never "-0.00".
juce::String twoDecimals (double db)
{
    return juce::String (db + 0.0 == 0.0 ? 0.0 : db, 2);
}

// measure average OUT.txt IN.txt...: the positions averaged by power after
// their levels are matched; the file holds the level only (its reader takes
// the minimum phase), the report the offsets and the spread.
int averageCommand (const juce::StringArray& args)
{
    if (args.size() < 3)
        return wrongCall ("measure average takes OUT.txt and two measurements or more");
    // No options are taken, so a word with two dashes is refused even in the place of a file name.
    for (const auto& a : args)
        if (a.startsWith ("--"))
            return wrongCall ("measure average: what is '" + a + "'?");
    std::vector<Measurement> positions;
    for (int i = 1; i < args.size(); ++i)
    {
        Measurement m;
        if (const auto error = readMeasurementFile (args[i], m); error.isNotEmpty())
            return fail (error);
        positions.push_back (std::move (m));
    }
    PositionAverage average;
    if (const auto error = averagePositions (positions, average); error.isNotEmpty())
        return fail (error);

    juce::StringArray header { "Measurement data averaged by TZV Controller",
                               "Average of " + juce::String (args.size() - 1)
                                   + " positions by power, their levels matched to the first over 200 Hz-2 kHz" };
    juce::StringArray offsets;
    for (int i = 1; i < args.size(); ++i)
    {
        // Positions count from 1 like the arguments, while offsetsDb counts from 0: position 1 is
        // args[1] with offsetsDb[0].
        header.add ("Position " + juce::String (i) + ": " + fileFromArgument (args[i]).getFileName() + ", moved by "
                    + twoDecimals (average.offsetsDb[(size_t) (i - 1)]) + " dB");
        offsets.add (twoDecimals (average.offsetsDb[(size_t) (i - 1)]) + " dB");
    }
    header.add ("Level only: its reader takes the minimum phase");
    const auto out = fileFromArgument (args[0]);
    // Written as UTF-8 without a byte order mark and with plain line feeds on every platform.
    if (! out.replaceWithText (measurementText (header, average.average, false), false, false, "\n"))
        return fail (args[0] + ": can't be written");

    // spreadDb runs parallel to the frequencies of the average, so the place of the maximum also
    // gives its frequency: an iterator 40 steps in reads hz[40] below.
    const auto widest = std::max_element (average.spreadDb.begin(), average.spreadDb.end());
    double mean = 0.0;
    for (double s : average.spreadDb)
        mean += s;
    mean /= (double) average.spreadDb.size();
    writeOut ("positions: " + juce::String (args.size() - 1) + "\n");
    writeOut ("level offsets: " + offsets.joinIntoString (", ") + "\n");
    writeOut ("spread: " + juce::String (mean, 2) + " dB on average, at most " + juce::String (*widest, 2) + " dB at "
              + juce::String (average.average.hz[(size_t) (widest - average.spreadDb.begin())], 0) + " Hz\n");
    writeOut ("wrote " + args[0] + "\n");
    return 0;
}
} // namespace

int measureCommand (const juce::StringArray& args)
{
    if (! args.isEmpty() && args[0] == "average")
        return averageCommand (juce::StringArray (args.begin() + 1, args.size() - 1));
    return wrongCall ("measure takes: average OUT.txt IN.txt...");
}
