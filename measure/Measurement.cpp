/*
 * Turns a measurement's text into rising frequencies with levels and phases. Each line is trimmed,
 * skipped if it is blank or a header, split into two or three fields, converted and checked
 * against the points already read. The points gather in a local Measurement that replaces the
 * caller's only after the last check, and a missing phase is worked out from the complete level
 * curve.
 */
#include "measure/Measurement.h"
#include "measure/MinimumPhase.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }
bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The fields of a data line: split at semicolons, else tabs, else commas,
// else runs of blanks; true when a decimal comma may stand in them.
std::vector<std::string> fieldsOf (const std::string& line, bool& decimalComma)
{
    char separator = ' ';
    if (line.find (';') != std::string::npos)
        separator = ';';
    else if (line.find ('\t') != std::string::npos)
        separator = '\t';
    else if (line.find (',') != std::string::npos)
        separator = ',';
    // A comma can be a decimal sign only when something else separates the fields: "100,5;-3,2"
    // reads as 100.5 and -3.2, while "100,5" is two values.
    decimalComma = separator == ';' || separator == '\t';

    std::vector<std::string> fields;
    std::string field;
    const auto flush = [&] (bool keepEmpty) {
        size_t a = 0, b = field.size();
        while (a < b && isBlank (field[a]))
            ++a;
        while (b > a && isBlank (field[b - 1]))
            --b;
        // An empty field between separators is kept, so "100,,45" fails as a number instead of
        // letting the phase slip into the level's place. In a run of blanks the empties mean
        // nothing and are dropped.
        if (b > a || keepEmpty)
            fields.push_back (field.substr (a, b - a));
        field.clear();
    };
    for (char c : line)
    {
        if (separator == ' ' ? isBlank (c) : c == separator)
            flush (separator != ' ');
        else
            field += c;
    }
    // The last field has no separator after it; an empty one is dropped, so "100;-3;" still gives
    // two fields.
    flush (false);
    return fields;
}

// The whole field as a finite number, or false.
bool readNumber (std::string field, bool decimalComma, double& value)
{
    if (decimalComma)
        for (auto& c : field)
            if (c == ',')
                c = '.';
    if (field.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (field.c_str(), &end);
    // The end pointer must reach the field's end, which refuses "12abc"; the finite test refuses
    // "nan", "inf" and numbers too large for a double.
    return end == field.c_str() + field.size() && std::isfinite (value);
}

juce::String lineError (int line, const juce::String& what)
{
    return "line " + juce::String (line) + ": " + what;
}
} // namespace

juce::String readMeasurement (const juce::String& text, Measurement& out)
{
    Measurement read;
    int firstDataLine = 0, lastDataLine = 0;
    bool withPhase = false;
    int lineNumber = 0;
    for (const auto& lineText : juce::StringArray::fromLines (text))
    {
        // Counted before anything is skipped, so that errors give the line's place in the text.
        ++lineNumber;
        const std::string line = lineText.toStdString();
        size_t start = 0;
        while (start < line.size() && isBlank (line[start]))
            ++start;
        if (start == line.size())
            continue;
        const char first = line[start];
        if (first == '*' || first == '#' || first == ';' || isLetter (first))
            continue;

        bool decimalComma = false;
        const auto fields = fieldsOf (line.substr (start), decimalComma);
        if (fields.size() < 2)
            return lineError (lineNumber, "a frequency and a level are needed, found " + juce::String ((int) fields.size()) + " value");
        // Decimal commas in a comma-separated line double the fields: "100,5,-3,2" arrives as
        // four, hence the hint.
        if (fields.size() > 3)
            return lineError (lineNumber, juce::String ((int) fields.size()) + " values where at most 3 (frequency, level, phase) can stand"
                                              + (decimalComma ? juce::String() : juce::String (" (a decimal comma between commas can't be told apart)")));
        double values[3] = {};
        for (size_t i = 0; i < fields.size(); ++i)
            if (! readNumber (fields[i], decimalComma, values[i]))
                return lineError (lineNumber, "'" + juce::String (fields[i]) + "' is not a finite number");

        const bool hasPhase = fields.size() == 3;
        // The first data line decides whether there is a phase column, and each later line must
        // agree, which keeps degrees either as long as hz or empty.
        if (read.hz.empty())
        {
            firstDataLine = lineNumber;
            withPhase = hasPhase;
        }
        else if (hasPhase != withPhase)
            return lineError (lineNumber, withPhase ? "no phase where the lines before have one"
                                                    : "a phase where the lines before have none");
        if (values[0] <= 0.0)
            return lineError (lineNumber, "the frequency must be above 0 Hz");
        if (values[0] < 0.1 || values[0] > 1.0e6)
            return lineError (lineNumber, juce::String (values[0]) + " Hz lies outside 0.1 Hz to 1 MHz");
        if (std::abs (values[1]) > 500.0)
            return lineError (lineNumber, juce::String (values[1]) + " dB lies outside -500 to +500 dB");
        // Strict rising also refuses duplicates; the curve is later read by binary search, which
        // needs sorted frequencies.
        if (! read.hz.empty() && values[0] <= read.hz.back())
            return lineError (lineNumber, "the frequencies must rise (" + juce::String (values[0]) + " Hz after "
                                              + juce::String (read.hz.back()) + " Hz)");
        lastDataLine = lineNumber;
        read.hz.push_back (values[0]);
        read.db.push_back (values[1]);
        if (hasPhase)
            read.degrees.push_back (values[2]);
    }

    if (read.hz.size() < 10)
        return lineError (juce::jmax (1, lastDataLine), juce::String ((int) read.hz.size())
                                                             + " data lines; a measurement needs at least 10");
    // Exactly one octave passes: 20 to 40 Hz is accepted, 20 to 39 Hz is not.
    if (read.hz.back() < 2.0 * read.hz.front())
        return lineError (firstDataLine, "the frequencies span less than one octave ("
                                             + juce::String (read.hz.front()) + " to " + juce::String (read.hz.back()) + " Hz)");
    // This waits until all points are in, because the phase at one frequency depends on the level
    // over the whole range.
    if (! withPhase)
    {
        read.degrees = minimumPhaseDegrees (read.hz, read.db);
        read.phaseDerived = true;
    }
    out = std::move (read);
    return {};
}
