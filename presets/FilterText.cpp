/*
 * Reads equaliser settings from text lines and writes bands back as such text. readFilterText
 * sends filter lines through readFilterLine and readType, adds up preamps, refuses commands the
 * bands can't follow and passes over other lines as headers. The line readers share a token index
 * that moves on as tokens are used, and report failure as a non-empty message. A TextFilter keeps
 * its frequency as written and a flag for corner or centre; centreHz and cookbookQ convert when
 * asked. filterTextFromBands goes the other way, with shelfLineHz allowing for the conversion
 * centreHz makes on reading.
 */
#include "presets/FilterText.h"
#include "dsp/Sections.h"
#include "model/PresetText.h"

#include <cmath>

namespace
{
constexpr double butterworthQ = 0.7071067811865476;
// The slope of an LS or HS line that gives neither a Q nor a slope.
constexpr double plainShelfSlope = 0.9;

// With one decimal, -0.04 lies within half a step of zero and prints as "0.0".
juce::String number (double v, int decimals)
{
    // No "-0.0" for a value that rounds to zero.
    return juce::String (std::abs (v) < 0.5 * std::pow (10.0, -decimals) ? 0.0 : v, decimals);
}

// A plain decimal number: optional sign, digits, optional point and digits.
bool readNumber (const juce::String& token, double& value)
{
    // The characters are checked by hand because getDoubleValue() accepts a number followed by
    // other text. "+5", ".5" and "5." pass; "1e3", "-" and an empty token don't.
    auto t = token.getCharPointer();
    if (*t == '+' || *t == '-')
        ++t;
    int digits = 0, points = 0;
    for (auto p = t; ! p.isEmpty(); ++p)
    {
        if (juce::CharacterFunctions::isDigit (*p))
            ++digits;
        else if (*p == '.' && points == 0)
            ++points;
        else
            return false;
    }
    if (digits == 0)
        return false;
    value = token.getDoubleValue();
    // A very long run of digits can overflow to infinity, which is refused here.
    return std::isfinite (value);
}

juce::String lineError (int lineNumber, const juce::String& what)
{
    return "line " + juce::String (lineNumber) + ": " + what;
}

// "10" "dB", "10dB": a value with its unit as one or two tokens.
bool takeValue (const juce::StringArray& tokens, int& i, const char* unit, double& value, juce::String& error,
                int lineNumber)
{
    juce::String token = tokens[i];
    // The length test keeps a lone "dB" from being taken for a number with its unit attached.
    const bool joined = unit != nullptr && token.endsWithIgnoreCase (unit) && token.length() > (int) strlen (unit);
    if (joined)
        token = token.dropLastCharacters ((int) strlen (unit));
    // Checked before the number itself so that a decimal comma gets a message of its own.
    if (token.containsChar (','))
    {
        error = lineError (lineNumber, "\"" + tokens[i] + "\" has a decimal comma; the file must use a point");
        return false;
    }
    // A missing value ends up here as well: StringArray returns an empty string for an index past
    // the end, so no range check is needed.
    if (! readNumber (token, value))
    {
        error = lineError (lineNumber, "\"" + tokens[i] + "\" is not a number");
        return false;
    }
    // The index moves only on success. A separate unit is skipped if it is there but isn't
    // required, so "Gain 3" reads like "Gain 3 dB".
    ++i;
    if (! joined && unit != nullptr && tokens[i].equalsIgnoreCase (unit))
        ++i;
    return true;
}

// Named one by one so that the message can say the filter type isn't available instead of calling
// it unknown.
constexpr const char* unsupportedTypes[] { "LP", "LPQ", "LP1", "HP", "HPQ", "HP1", "BP", "NO", "AP", "IIR", "MODAL",
                                           "LP 6dB", "HP 6dB", "LP 12dB", "HP 12dB" };
// Equalizer APO commands that change the sound in ways the bands can't hold.
constexpr const char* refusedCommands[] { "GraphicEQ", "Convolution", "Copy", "Delay", "Include", "Eval", "If",
                                          "ElseIf", "Else", "EndIf", "Channel", "Loudness", "LoudnessCorrection" };

// Whether a table holds the word, in any case.
template <size_t N>
bool holds (const char* const (&table)[N], const juce::String& word)
{
    for (const char* entry : table)
        if (word.equalsIgnoreCase (entry))
            return true;
    return false;
}

// The type tokens from `i` on: "PK", "LS 6dB", "LSC 12 dB", "HS".
juce::String readType (const juce::StringArray& tokens, int& i, TextFilter& f, juce::String& error)
{
    // Returns an error without a line number, which readFilterLine adds, or an empty string. On
    // success the index stands on the first token after the type and its slope.
    const juce::String name = tokens[i++].toUpperCase();
    juce::String slopeText;
    double slopeDb = 0.0;
    if (tokens[i].endsWithIgnoreCase ("dB") && readNumber (tokens[i].dropLastCharacters (2), slopeDb))
        slopeText = tokens[i++];
    else if (tokens[i + 1].equalsIgnoreCase ("dB") && readNumber (tokens[i], slopeDb)
             && ! tokens[i - 1].equalsIgnoreCase ("Gain"))
    {
        // Joined to one word, so that "LS 12 dB" and "LS 12dB" give the same type text.
        slopeText = tokens[i] + "dB";
        i += 2;
    }
    f.typeText = name + (slopeText.isEmpty() ? juce::String() : " " + slopeText);
    if (holds (unsupportedTypes, name) || holds (unsupportedTypes, f.typeText))
        return "the amplifier has no " + f.typeText + " filter";
    if (name == "PK" || name == "PEQ" || name == "PEAK")
    {
        f.shape = TextFilter::peak;
        return slopeText.isEmpty() ? juce::String() : "a peak filter has no slope";
    }
    const bool low = name.startsWith ("LS"), high = name.startsWith ("HS");
    const juce::String rest = name.substring (2);
    // What follows LS or HS may be nothing, C or Q; any other ending is refused.
    if (! (low || high) || ! (rest.isEmpty() || rest == "C" || rest == "Q"))
        return "unknown filter type \"" + f.typeText + "\"";
    f.shape = low ? TextFilter::lowShelf : TextFilter::highShelf;
    // LSC and HSC (and LSQ, HSQ) name the shelf's centre; LS and HS its
    // corner, once a Q or a slope comes with them.
    f.corner = rest.isEmpty() && slopeText.isNotEmpty();
    if (slopeText.isNotEmpty())
    {
        if (! (slopeDb > 0.0 && slopeDb <= 12.0))
            return "shelf slope " + slopeText + " is outside 0 to 12 dB per octave";
        // Slopes are kept as a fraction of 12 dB per octave: "6dB" becomes 0.5 and "12dB" becomes
        // 1. Zero stands for no slope given.
        f.slope = slopeDb / 12.0;
    }
    (void) error;
    return {};
}

// Reads what follows the colon of a filter line, such as "ON PK Fc 100 Hz Gain -3 dB Q 1.41".
// Returns an error or an empty string, and expects a freshly constructed filter, since a field the
// line doesn't mention keeps its value.
juce::String readFilterLine (const juce::StringArray& tokens, int lineNumber, TextFilter& f)
{
    juce::String error;
    int i = 0;
    const juce::String state = tokens[i++].toUpperCase();
    if (state != "ON" && state != "OFF")
        return lineError (lineNumber, "a filter must be ON or OFF, not \"" + tokens[0] + "\"");
    f.on = state == "ON";
    f.lineNumber = lineNumber;
    // An empty slot is no error. The type text "None" tells readFilterText to leave it out of the
    // list.
    if (tokens[i].equalsIgnoreCase ("None") || tokens[i].isEmpty())
    {
        f.typeText = "None";
        return {};
    }
    if (const auto typeError = readType (tokens, i, f, error); typeError.isNotEmpty())
        return lineError (lineNumber, typeError);

    bool hasFc = false, hasGain = false;
    // The settings may come in any order. Each round takes one key and its value, and an unknown
    // key ends the reading with an error.
    while (i < tokens.size())
    {
        const juce::String key = tokens[i++].toUpperCase();
        double v = 0.0;
        if (key == "FC")
        {
            if (! takeValue (tokens, i, "Hz", v, error, lineNumber))
                return error;
            if (! (v > 0.0))
                return lineError (lineNumber, "the frequency must be above 0 Hz");
            f.hz = v;
            hasFc = true;
        }
        else if (key == "GAIN")
        {
            if (! takeValue (tokens, i, "dB", v, error, lineNumber))
                return error;
            f.gainDb = v;
            hasGain = true;
        }
        else if (key == "Q" || key == "S")
        {
            if (! takeValue (tokens, i, nullptr, v, error, lineNumber))
                return error;
            if (! (v > 0.0))
                return lineError (lineNumber, key + " must be above 0");
            if (key == "Q")
            {
                f.q = v;
                f.qGiven = true;
            }
            else if (f.shape != TextFilter::peak && f.slope == 0.0)
                f.slope = v;
            else
                return lineError (lineNumber, f.shape == TextFilter::peak ? "a peak filter has no slope S"
                                                                          : "the shelf's slope is given twice");
        }
        else if (key == "BW" && tokens[i].equalsIgnoreCase ("Oct"))
        {
            ++i;
            if (! takeValue (tokens, i, nullptr, v, error, lineNumber))
                return error;
            if (! (v > 0.0 && v < 20.0))
                return lineError (lineNumber, "the bandwidth must be above 0 octaves");
            // Converts a bandwidth in octaves to Q: one octave gives n = 2 and Q = 1.414 / 1 =
            // 1.41. It counts as a given Q, which satisfies the check for peaks further down.
            const double n = std::pow (2.0, v);
            f.q = std::sqrt (n) / (n - 1.0);
            f.qGiven = true;
        }
        else
            return lineError (lineNumber, "can't read \"" + tokens[i - 1] + "\"");
    }
    // This holds for disabled filters too, as their settings are carried over to a band.
    if (! hasFc || ! hasGain)
        return lineError (lineNumber, f.typeText + " needs a frequency (Fc) and a gain");
    if (f.shape == TextFilter::peak)
    {
        if (! f.qGiven)
            return lineError (lineNumber, "a PK filter needs a Q");
        return {};
    }
    if (f.qGiven && f.slope > 0.0)
        return lineError (lineNumber, "a shelf takes a Q or a slope, not both");
    const bool plain = f.typeText.equalsIgnoreCase ("LS") || f.typeText.equalsIgnoreCase ("HS");
    // A bare LS or HS changes meaning with its settings: with a Q or S the frequency is the
    // corner, without either it stays the centre and the default slope is filled in. This must
    // come after the test for both being given.
    if (plain)
    {
        if (f.qGiven || f.slope > 0.0)
            f.corner = true;
        else
            f.slope = plainShelfSlope;
    }
    // Gives an LSC or HSC without settings its Q. Where a slope is set this value isn't used,
    // because cookbookQ() prefers the slope.
    if (! f.qGiven)
        f.q = butterworthQ;
    // Written as a negated comparison so that a result that is not a number is refused as well.
    if (f.slope > 0.0 && ! (dsp::shelfQFromSlope (f.gainDb, f.slope) > 0.0))
        return lineError (lineNumber, "the slope S " + number (f.slope, 2) + " is too steep for a shelf of "
                                          + number (f.gainDb, 2) + " dB");
    return {};
}

juce::StringArray tokensOf (const juce::String& text)
{
    juce::StringArray tokens;
    // Tabs become blanks, and runs of blanks leave empty tokens that are removed, so
    // column-aligned text reads like single-spaced text.
    tokens.addTokens (text.replaceCharacter ('\t', ' '), " ", {});
    tokens.removeEmptyStrings();
    return tokens;
}

// Enough digits for the value to read back onto the same grid point.
juce::String exact (double v)
{
    return juce::String::formatted ("%.7g", v);
}
} // namespace

juce::String TextFilter::describe() const
{
    juce::String s = typeText + " " + number (hz, hz < 100.0 ? 2 : 1) + " Hz " + number (gainDb, 2) + " dB";
    // A type such as "LS 6dB" already names its slope, so S is left out there. A shelf with
    // neither a slope nor a Q in its line shows neither.
    if (slope > 0.0 && ! typeText.endsWithIgnoreCase ("dB"))
        s << " S " << number (slope, 2);
    else if (shape == peak || qGiven)
        s << " Q " << number (q, 3);
    return s + (on ? "" : " (OFF)");
}

double TextFilter::shelfSlope() const
{
    // Without a slope the Q is converted, so centreHz() can work with a slope in both cases.
    return slope > 0.0 ? slope : dsp::shelfSlopeFromQ (gainDb, q);
}

double TextFilter::centreHz() const
{
    // Peaks and shelves given by their centre need no conversion.
    if (! corner)
        return hz;
    // The centre lies a quarter of the gain in dB, over 20 and the slope,
    // above a low shelf's corner and below a high shelf's.
    const double factor = std::pow (10.0, std::abs (gainDb) / 80.0 / shelfSlope());
    // A +12 dB low shelf with its corner at 100 Hz has its centre at 100 x 10^0.15 = 141 Hz with
    // slope 1, and at 100 x 10^0.3 = 200 Hz with slope 0.5.
    return shape == lowShelf ? hz * factor : hz / factor;
}

double TextFilter::cookbookQ() const
{
    return slope > 0.0 ? dsp::shelfQFromSlope (gainDb, slope) : q;
}

int FilterText::activeCount() const
{
    int n = 0;
    for (const auto& f : filters)
        n += f.on ? 1 : 0;
    return n;
}

juce::String readFilterText (const juce::String& text, FilterText& out)
{
    // The result is cleared at once and filled only at the very end from a local copy, so after an
    // error the caller holds an empty list and never half a file.
    out = {};
    FilterText read;
    const auto lines = splitPresetLines (text);
    bool sawCommand = false;
    for (int n = 0; n < lines.size(); ++n)
    {
        const int lineNumber = n + 1;
        const auto line = lines[n].trim();
        if (line.isEmpty() || line.startsWithChar ('#') || line.startsWithChar (';'))
            continue;
        if (line.containsChar (0))
            return lineError (lineNumber, "this is not a filter text");
        const int colon = line.indexOfChar (':');
        const auto head = colon > 0 ? line.substring (0, colon).trim() : juce::String();
        // Without a colon the index is -1: the head stays empty and the whole line becomes the
        // rest, so it matches no command and is passed over.
        const auto rest = tokensOf (line.substring (colon + 1));
        if (head.equalsIgnoreCase ("Preamp"))
        {
            double v = 0.0;
            int i = 0;
            juce::String error;
            // The value must use up the line; anything left after it is an error.
            if (rest.size() < 1 || ! takeValue (rest, i, "dB", v, error, lineNumber) || i != rest.size())
                return error.isNotEmpty() ? error : lineError (lineNumber, "a preamp line is \"Preamp: -6.0 dB\"");
            read.hasPreamp = true;
            // Several preamp lines add up: -3 dB and -2 dB give -5 dB.
            read.preampDb += v;
            sawCommand = true;
            continue;
        }
        // Accepts "Filter" with or without a number. The number itself is ignored; the order of
        // the lines decides.
        if (head.startsWithIgnoreCase ("Filter")
            && head.substring (6).trim().containsOnly ("0123456789"))
        {
            TextFilter f;
            if (const auto error = readFilterLine (rest, lineNumber, f); error.isNotEmpty())
                return error;
            sawCommand = true;
            // An empty slot still proves that this is a filter text, but it takes no place in the
            // list.
            if (f.typeText != "None")
                read.filters.push_back (f);
            // Disabled filters don't count towards the limit, so the list itself may hold more
            // than eight entries.
            if (read.activeCount() > 8)
                return lineError (lineNumber, "more than eight active filters; the amplifier has eight bands");
            continue;
        }
        // Refused instead of passed over, because without these commands the result would sound
        // different from what the file describes.
        if (holds (refusedCommands, head))
            return lineError (lineNumber, "\"" + head + ":\" can't be taken over by the parametric EQ");
        // Anything else is a header line of the measuring program (REW's
        // "Filter Settings file", "Room EQ V5.20", "Dated: ...", APO's "Device:").
    }
    if (! sawCommand)
        return "no \"Filter\" or \"Preamp\" lines: this is not a filter text";
    out = std::move (read);
    return {};
}

namespace
{
// The Fc of an "LS 6dB" ... "HS 12dB" line that stands for a shelf band. The
// band puts its centre 10^(|gain| / 80 / S) from its corner on the bilinear
// transform's frequency scale, the format in hertz: the line's Fc is taken
// from the band's centre so that both describe the same filter. Six digits
// keep it well inside a step of the frequency grid.
double shelfLineHz (const StoredBand& band)
{
    const bool low = band.type == 2 || band.type == 3;
    // The same slopes that readType gets from the line's name: 6 / 12 = 0.5 and 12 / 12 = 1.
    const double slope = band.type == 2 || band.type == 4 ? 0.5 : 1.0;
    const double factor = std::pow (10.0, std::abs ((double) band.gainDb) / 80.0 / slope);
    const double k = dsp::prewarp (band.hz);
    const double centre = dsp::unwarp (low ? k * factor : k / factor);
    // Reverses what centreHz() does on reading, which multiplies a low shelf's frequency by this
    // factor and divides a high shelf's by it. At low frequencies the result is close to the
    // band's own corner; the two drift apart towards the top, where the prewarped scale bends.
    return low ? centre / factor : centre * factor;
}
} // namespace

juce::String filterTextFromBands (const StoredBand (&bands)[8], float preampDb, const juce::String& heading)
{
    // Indexed by band type. The first two entries stay empty because types 0 and 1 are written as
    // PK.
    static const char* const shelfNames[] = { "", "", "LS 6dB", "LS 12dB", "HS 6dB", "HS 12dB" };
    juce::String text;
    if (heading.isNotEmpty())
        text << "# " << heading << "\n";
    // The heading is written behind "#", which readFilterText skips, and the preamp line is there
    // even at 0 dB.
    text << "Preamp: " << number (preampDb, 1) << " dB\n";
    for (int b = 0; b < 8; ++b)
    {
        const auto& band = bands[b];
        const bool shelf = band.type >= 2 && band.type <= 5;
        // All eight bands are written. One that is off becomes an OFF peak line with its
        // frequency, gain and Q, so its settings survive being read back.
        text << "Filter " << (b + 1) << ": " << (band.type >= 1 && band.type <= 5 ? "ON " : "OFF ")
             << (shelf ? shelfNames[band.type] : "PK") << " Fc "
             << (shelf ? juce::String::formatted ("%.6g", shelfLineHz (band)) : exact (band.hz))
             << " Hz Gain " << number (band.gainDb, 1) << " dB";
        if (! shelf)
            text << " Q " << exact (band.q);
        text << "\n";
    }
    return text;
}
