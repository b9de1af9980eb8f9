// The program's own number formatter and parsers. Frequencies use a kilo
// form in which "k" stands for the decimal separator: "1k50" is 1500.
#include "model/Cnode.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace
{
// Bounded writer: never writes past the buffer, always leaves room for the NUL.
struct Writer
{
    char* out;
    int size;
    // Counts the characters offered, including those dropped for lack of room, so it can exceed
    // size.
    int n = 0;

    void put (char c) noexcept
    {
        if (n < size - 1)
            out[n] = c;
        ++n;
    }
    void repeat (char c, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            put (c);
    }
    // Returns the length actually stored, unlike snprintf, which returns the length wanted:
    // "12345" in a buffer of 4 leaves "123" and returns 3. With size 0 nothing is written and the
    // result is 0.
    int finish() noexcept
    {
        if (size > 0)
            out[juce::jmin (n, size - 1)] = '\0';
        return juce::jmin (n, juce::jmax (0, size - 1));
    }
};

void writeInteger (Writer& w, unsigned long long magnitude, bool negative, bool plus, int width,
                   char pad, int base)
{
    // Digits come out lowest first and are written back to front at the end. The do loop runs at
    // least once, so zero gives "0".
    char digits[32];
    int count = 0;
    do
    {
        const int d = (int) (magnitude % (unsigned) base);
        digits[count++] = (char) (d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= (unsigned) base;
    } while (magnitude != 0 && count < 32);

    const char sign = negative ? '-' : (plus ? '+' : 0);
    const int length = count + (sign != 0 ? 1 : 0);
    const int padding = juce::jmax (0, width - length);
    if (pad == '0')
    {
        // The sign goes before zeros but after blanks: 42 becomes "+0042" with "%+05d" and "  +42"
        // with "%+5d".
        if (sign != 0)
            w.put (sign);
        w.repeat ('0', padding);
    }
    else
    {
        w.repeat (pad, padding);
        if (sign != 0)
            w.put (sign);
    }
    while (count > 0)
        w.put (digits[--count]);
}

void writeFloat (Writer& w, float value, bool plus, bool separatorGiven, bool kiloGiven,
                 int width, bool widthGiven, int precision, char pad)
{
    const bool negative = value < 0.0f;
    float m = std::fabs (value);
    // Infinity and NaN are written as zero, since the digit loops below need a finite number.
    if (! std::isfinite (m))
        m = 0.0f;
    const char sign = negative ? '-' : (plus ? '+' : 0);

    // Rounded to the last digit written: in kilo form that is a digit of
    // the kilohertz, so that a value read back from its text writes the same text.
    constexpr float rounding[] = { 0.5f, 0.05f, 0.005f, 0.0005f, 0.00005f };
    // Adds half a unit of the last digit, because the loops below cut digits off instead of
    // rounding. From five decimals on nothing is added.
    const auto rounded = [&rounding] (float v, int digits) { return digits >= 0 && digits < 5 ? v + rounding[digits] : v; };

    bool kilo = false;
    // The limit is tested on the rounded value: with "%k1f", 999.96 rounds to 1000 and becomes
    // "1k00", not "1000.0".
    if (kiloGiven && rounded (m, precision) >= 1000.0f)
    {
        m /= 1000.0f;
        // One more digit follows the "k" than would follow the point, so 1500 with precision 1
        // gives "1k50".
        ++precision;
        kilo = true;
    }
    m = rounded (m, precision);
    const char separator = kilo ? 'k' : '.';

    int n = 1;
    float power = 1.0f; // 10^(n-1)
    // Counts the integer digits. The largest float has 39 of them, and stopping there keeps power
    // from overflowing to infinity.
    while (n < 39 && m >= power * 10.0f)
    {
        power *= 10.0f;
        ++n;
    }

    // The columns left for padding and fraction. For 2.5 in "%+5.1f" that is 5 - 1 - 1 - 1 = 2:
    // one blank and one decimal, " +2.5". For 12.5 it is 1, which gives "+12.5".
    int room = width - (sign != 0 ? 1 : 0) - (separatorGiven ? 1 : 0) - n;
    bool signWritten = false;
    if (pad == '0' && sign != 0)
    {
        w.put (sign);
        signWritten = true;
    }
    // With no room for a fraction the separator is not written either, so a pad character takes
    // its column: 150 in "%4.1f" becomes " 150".
    if (room == 0 && separatorGiven && ! kilo)
        w.put (pad);
    if (room > precision)
    {
        w.repeat (pad, room - precision);
        room = precision;
    }
    if (! signWritten && sign != 0)
        w.put (sign);

    for (int i = 0; i < n; ++i)
    {
        const int d = (int) (m / power);
        m -= (float) d * power;
        // Float subtraction can leave a tiny negative rest, which would spoil the digits that
        // follow.
        if (m < 0.0f)
            m = 0.0f;
        w.put (d > 9 ? '#' : (char) ('0' + juce::jmax (0, d)));
        power /= 10.0f;
    }

    // A given width wins over the precision, so large numbers lose decimals: "%4.2f" writes 0.5 as
    // "0.50" but 10 as "10.0". When room is negative the integer digits are still written in full,
    // past the width.
    const int fraction = widthGiven ? room : precision;
    if (fraction > 0)
    {
        w.put (separator);
        for (int i = 0; i < fraction; ++i)
        {
            m *= 10.0f;
            const int d = (int) m;
            m -= (float) d;
            w.put (d > 9 ? '9' : (char) ('0' + juce::jmax (0, d)));
        }
    }
}
} // namespace

// Understands a small set of printf-like directives with some meanings of its own. Arguments must
// match the directives, as nothing checks them. Returns the number of characters stored, without
// the NUL.
int formatNumber (char* out, int outSize, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    Writer w { out, outSize };

    for (const char* f = format; *f != '\0'; ++f)
    {
        if (*f != '%')
        {
            w.put (*f);
            continue;
        }
        bool plus = false, separatorGiven = false, kiloGiven = false, widthGiven = false;
        int width = 0, precision = 0;
        char pad = ' ';
        ++f;
        // Flags and digits may come in mixed order. A zero before other width digits selects zero
        // padding, while later ones belong to the width, as in "%10d"; after "." or "k" digits
        // count as precision.
        for (;; ++f)
        {
            const char c = *f;
            if (c == '+')
                plus = true;
            else if (c == '.')
                separatorGiven = true;
            else if (c == 'k')
                separatorGiven = kiloGiven = true;
            else if (c >= '0' && c <= '9')
            {
                // The cap keeps a long run of digits from overflowing the int; the width has the
                // same one.
                if (separatorGiven)
                    precision = juce::jmin (precision * 10 + (c - '0'), 1000);
                else if (c == '0' && ! widthGiven)
                    pad = '0';
                else
                {
                    width = juce::jmin (width * 10 + (c - '0'), 1000);
                    widthGiven = true;
                }
            }
            else
                break;
        }

        const char conversion = *f;
        // The format ended inside a directive; leaving here keeps the loop's increment from
        // stepping past the terminator.
        if (conversion == '\0')
            break;
        switch (conversion)
        {
            case 'd':
            {
                // Widened first, because negating the lowest int would overflow.
                const long long v = va_arg (args, int);
                writeInteger (w, (unsigned long long) (v < 0 ? -v : v), v < 0, plus, width, pad, 10);
                break;
            }
            case 'x':
                writeInteger (w, va_arg (args, unsigned int), false, false, width, pad, 16);
                break;
            case 'f':
                // A float passed through "..." arrives as a double, so it must be fetched as one.
                writeFloat (w, (float) va_arg (args, double), plus, separatorGiven, kiloGiven,
                            width, widthGiven, precision, pad);
                break;
            case '%':
                w.put ('%');
                break;
            case 'c':
                w.put ((char) va_arg (args, int));
                break;
            case 's':
            {
                const char* s = va_arg (args, const char*);
                if (s == nullptr)
                    s = "";
                // The width is an exact column count, not printf's minimum: "%5s" pads "ab" on the
                // right to five characters and cuts "abcdefg" to "abcde".
                if (widthGiven)
                {
                    const int len = (int) std::strlen (s);
                    for (int i = 0; i < width; ++i)
                        w.put (i < len ? s[i] : ' ');
                }
                else
                    while (*s != '\0')
                        w.put (*s++);
                break;
            }
            // Not printf's "%n": repeats the character after it, so "%5n-" writes five dashes and
            // takes no argument.
            case 'n':
                if (widthGiven && f[1] != '\0')
                {
                    ++f;
                    w.repeat (*f, width);
                }
                break;
            default:
                w.put ('?');
                break;
        }
    }
    va_end (args);
    return w.finish();
}

// Returns how many characters were read, so the caller can go on from there: "12dB" gives 12 and
// returns 2. No number gives 0 and returns 0, but a lone sign returns 1. The text must not be
// null.
int parseInt (int* value, const char* text)
{
    int pos = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+')
    {
        negative = text[0] == '-';
        pos = 1;
    }
    long long v = 0;
    while (text[pos] >= '0' && text[pos] <= '9')
    {
        // Stops at 2147483647 but keeps consuming digits, so the returned position is still behind
        // the whole number.
        v = juce::jmin (v * 10 + (text[pos] - '0'), (long long) 0x7fffffff);
        ++pos;
    }
    *value = (int) (negative ? -v : v);
    return pos;
}

// Reads a point or the kilo form and stops at the first character that fits neither, including a
// second separator: "1.5.2" gives 1.5 and returns 3. Blanks, exponents and units are not handled;
// readTypedNumber does that.
int parseFloat (float* value, const char* text)
{
    int pos = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+')
    {
        negative = text[0] == '-';
        pos = 1;
    }
    double v = 0.0;
    double weight = 0.0; // 0 while in the integer digits
    bool separatorSeen = false;
    for (;; ++pos)
    {
        const char c = text[pos];
        if (c >= '0' && c <= '9')
        {
            if (! separatorSeen)
                v = v * 10.0 + (c - '0');
            else
            {
                v += weight * (c - '0');
                weight /= 10.0;
            }
        }
        else if ((c == '.' || c == 'k') && ! separatorSeen)
        {
            separatorSeen = true;
            if (c == 'k')
            {
                // What was read so far is kilohertz, and the next digit counts hundreds: "1k50"
                // becomes 1000 + 5 * 100 + 0 * 10 = 1500.
                v *= 1000.0;
                weight = 100.0;
            }
            else
                weight = 0.1;
        }
        else
            break;
    }
    *value = (float) (negative ? -v : v);
    return pos;
}

//==============================================================================
// Numbers as people type them into a field.
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
char lower (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

// True when [from, to) is one of the '|'-separated unit names, in any case.
bool isUnit (const char* from, const char* to, const char* units)
{
    const auto length = to - from;
    if (length == 0 || units == nullptr)
        return false;
    for (const char* u = units; *u != '\0';)
    {
        const char* end = u;
        while (*end != '\0' && *end != '|')
            ++end;
        // Comparing lengths first means a part of a unit does not match: "m" is not "ms".
        if (end - u == length)
        {
            bool same = true;
            for (long i = 0; i < length && same; ++i)
                same = lower (from[i]) == lower (u[i]);
            if (same)
                return true;
        }
        u = *end == '|' ? end + 1 : end;
    }
    return false;
}

// The letter "k" means a thousand just in fields whose unit list contains Hz; elsewhere it makes
// the text invalid unless it is itself a listed unit.
bool takesKilo (const char* units)
{
    const char* hz = "Hz";
    return isUnit (hz, hz + 2, units);
}
} // namespace

// Unlike parseFloat it accepts the text as a whole or not at all: leftover characters make it
// return false, and value is then left untouched.
bool readTypedNumber (const char* text, const char* units, double& value)
{
    if (text == nullptr)
        return false;
    const bool kiloAllowed = takesKilo (units);
    const char* p = text;
    const char* end = text + std::strlen (text);
    while (p < end && isSpace (*p))
        ++p;
    while (end > p && isSpace (end[-1]))
        --end;

    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';

    // Digits as one whole number and the power of ten that scales it: exact
    // for the lengths people type, and "1.2" becomes 12 / 10, not 12 * 0.1.
    double digits = 0.0;
    // "12.50" is collected as digits 1250 with scale -2.
    int scale = 0;
    int digitCount = 0;
    bool kiloSeparator = false;
    bool pointSeen = false;
    for (; p < end; ++p)
    {
        if (isDigit (*p))
        {
            // A double holds about 17 significant digits. Further integer digits are dropped but
            // still raise the scale, so the magnitude stays right; further decimals are ignored.
            if (digitCount < 17)
            {
                digits = digits * 10.0 + (*p - '0');
                if (pointSeen)
                    --scale;
            }
            else if (! pointSeen)
                ++scale;
            ++digitCount;
        }
        else if (*p == '.' && ! pointSeen)
            pointSeen = true;
        else if (lower (*p) == 'k' && kiloAllowed && ! pointSeen && digitCount > 0 && p + 1 < end && isDigit (p[1]))
        {
            // The program's own kilo form: "1k5" is 1500, "2k00" 2000.
            pointSeen = kiloSeparator = true;
            // "1k5" collects 15; the 5 after the separator lowers the scale to 2, and 15 * 100 is
            // 1500.
            scale += 3;
        }
        else
            break;
    }
    // Rejects a lone sign or point, while ".5" and "5." pass.
    if (digitCount == 0)
        return false;

    if (p < end && lower (*p) == 'e' && ! kiloSeparator)
    {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '-' || *q == '+'))
            negativeExponent = *q++ == '-';
        // An "e" must be followed by digits, so "2e" is refused instead of being read as 2.
        if (q == end || ! isDigit (*q))
            return false;
        int exponent = 0;
        for (; q < end && isDigit (*q); ++q)
            exponent = juce::jmin (exponent * 10 + (*q - '0'), 1000);
        scale += negativeExponent ? -exponent : exponent;
        p = q;
    }

    // What follows the number: nothing, or the field's unit, with or without
    // a blank; a frequency also takes "k" and "kHz".
    while (p < end && isSpace (*p))
        ++p;
    // Reached for "2k" or "1.5 kHz", where no digit follows the "k". After a kilo separator it is
    // not taken again, so "1k5k" fails.
    if (p < end && kiloAllowed && ! kiloSeparator && lower (*p) == 'k')
    {
        scale += 3;
        ++p;
        while (p < end && isSpace (*p))
            ++p;
    }
    if (p < end && ! isUnit (p, end, units))
        return false;

    double v = digits;
    // The cap of 400 lies beyond the range of a double, so the power becomes infinite: "1e999" is
    // then refused by the finite check, as is "0e999", where zero times infinity is NaN. In the
    // division below, "1e-999" gives 0.
    if (scale > 0)
        v *= std::pow (10.0, juce::jmin (scale, 400));
    else if (scale < 0)
        v /= std::pow (10.0, juce::jmin (-scale, 400));
    if (! std::isfinite (v))
        return false;
    value = negative ? -v : v;
    return true;
}
