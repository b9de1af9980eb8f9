#include "measure/MicCalibration.h"
#include "measure/LogInterpolation.h"


namespace
{
// The number a text starts with, after blanks; false when it holds no digit.
bool leadingNumber (const juce::String& text, double& value)
{
    const auto number = text.trimStart().initialSectionContainingOnly ("+-.0123456789");
    if (! number.containsAnyOf ("0123456789"))
        return false;
    value = number.getDoubleValue();
    return true;
}

// The sensitivity a comment line states, as dB.
bool sensitivityIn (const juce::String& line, double& db)
{
    const auto lower = line.toLowerCase().trimStart();
    // "Sens Factor =-1.4dB, ...": the number between "=" and "dB".
    if (const int at = lower.indexOf ("sens factor"); at >= 0)
    {
        const auto value = lower.substring (at + 11).trimStart();
        if (! value.startsWithChar ('='))
            return false;
        const auto number = value.substring (1).trimStart().initialSectionContainingOnly ("+-.0123456789");
        const bool inDb = value.substring (1).trimStart().substring (number.length()).trimStart().startsWith ("db");
        return inDb && leadingNumber (number, db);
    }
    // "*1000Hz -38.6": the number after the frequency.
    const auto rest = lower.substring (1).trimStart();
    if (! lower.startsWithChar ('*') || ! rest.startsWith ("1000"))
        return false;
    const auto unit = rest.substring (4).trimStart();
    return unit.startsWith ("hz") && juce::CharacterFunctions::isWhitespace (unit[2]) && leadingNumber (unit.substring (2), db);
}
} // namespace

double MicCalibration::dbAt (double hz) const
{
    return atLogFrequency (curve.hz, curve.db, hz);
}

double MicCalibration::degreesAt (double hz) const
{
    return hasPhase ? atLogFrequency (curve.hz, curve.degrees, hz) : 0.0;
}

juce::String readMicCalibration (const juce::String& text, MicCalibration& out)
{
    MicCalibration read;
    // Quoted lines are comments here; the measurement reader skips the
    // others and keeps the line numbers, as the blanked lines stay.
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trimStart();
        const bool comment = trimmed.startsWithChar ('"') || trimmed.startsWithChar ('*') || trimmed.startsWithChar (';');
        if (comment && ! read.hasSensitivity)
            read.hasSensitivity = sensitivityIn (trimmed, read.sensitivityDb);
        lines.add (trimmed.startsWithChar ('"') ? juce::String() : line);
    }
    if (const auto error = readMeasurement (lines.joinIntoString ("\n"), read.curve); error.isNotEmpty())
        return error;
    read.hasPhase = ! read.curve.phaseDerived;
    out = std::move (read);
    return {};
}
