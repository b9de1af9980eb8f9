// Comparing two settings node by node, as tzvctl diff prints them.
#include "presets/PresetDiff.h"

#include <gtest/gtest.h>

namespace
{
juce::String builtins() { return builtinSettingsText; }

// The built-in text with whole lines put in place of those with the same address.
juce::String withLines (juce::StringArray replacements)
{
    // Lines are matched by address alone, the part before the first blank, so tags and padding may
    // differ. A replacement whose address is not in the built-in text is dropped silently, and the
    // row then compares the plain built-ins.
    auto lines = splitPresetLines (builtinSettingsText);
    for (const auto& r : replacements)
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].upToFirstOccurrenceOf (" ", false, false) == r.upToFirstOccurrenceOf (" ", false, false))
                lines.set (i, r);
    return lines.joinIntoString ("\n");
}

// A file with only these data lines.
juce::String onlyLines (juce::StringArray lines)
{
    return "partial\nBEGIN_OSC_DATA\n" + lines.joinIntoString ("\n") + "\nEND_OSC_DATA";
}

juce::StringArray differenceLines (const PresetComparison& c)
{
    juce::StringArray lines;
    for (const auto& d : c.differences)
        lines.add (d.line());
    return lines;
}

juce::String reversedDataLines (const juce::String& text)
{
    auto lines = splitPresetLines (text);
    juce::StringArray data;
    // The first and last lines of the built-in text are its markers. They stay out of the reversal
    // and are written anew, because a reader needs the begin marker before the end marker.
    for (int i = 1; i < lines.size() - 1; ++i)
        data.insert (0, lines[i]);
    return "reversed\nBEGIN_OSC_DATA\n" + data.joinIntoString ("\n") + "\nEND_OSC_DATA";
}

struct DiffCase
{
    const char* name;
    juce::String a, b;
    juce::StringArray expected; // the printed lines, in tree order
};

// The values as the writer forms them: a blank before each, gains signed in
// a field of five, Q with two decimals.
const juce::String band3 = "/channel/1/peq/3 sfff PEQ 200.0 +3.0 1.0";
// Each value brings its own leading blank and line() adds one more, hence two blanks after the
// address. The 1.0 of band3 prints as 1.00 because the values are formed again from what was read,
// not copied from the text.
const juce::String band3Line = "/channel/1/peq/3  PEQ 200.0  +0.0 1.00  |  PEQ 200.0  +3.0 1.00";

TEST (PresetDiff, ComparesAsEachWouldLoad)
{
    // Several rows swap the sides or leave lines out, since an absent line must count as its
    // built-in value. The tree-order row gives channel 2 first and /ampmode last, yet expects
    // /ampmode first.
    const DiffCase cases[] = {
        { "same text", builtins(), builtins(), {} },
        { "one band differs", builtins(), withLines ({ band3 }), { band3Line } },
        { "other direction", withLines ({ band3 }), builtins(),
          { "/channel/1/peq/3  PEQ 200.0  +3.0 1.00  |  PEQ 200.0  +0.0 1.00" } },
        { "a missing line counts as built-in", onlyLines ({ band3 }), withLines ({ band3 }), {} },
        { "a file with only one line against the built-ins", onlyLines ({ band3 }), builtins(),
          { "/channel/1/peq/3  PEQ 200.0  +3.0 1.00  |  PEQ 200.0  +0.0 1.00" } },
        { "an empty data section is the built-ins", onlyLines ({}), builtins(), {} },
        { "line order in the file does not matter", reversedDataLines (withLines ({ band3 })), withLines ({ band3 }), {} },
        { "differences in tree order, not file order", builtins(),
          onlyLines ({ "/channel/2/delay fi 1.5 0", band3, "/ampmode s BRIDGE" }),
          { "/ampmode  DUAL  |  BRIDGE", band3Line, "/channel/2/delay    0.00 0  |    1.50 0" } },
        { "a type keyword", builtins(), withLines ({ "/channel/1/peq/3 sfff LS12 200.0 +0.0 1.0" }),
          { "/channel/1/peq/3  PEQ 200.0  +0.0 1.00  |  LS12 200.0  +0.0 1.00" } },
        { "a crossover's slope keyword", builtins(), withLines ({ "/channel/2/xover/hp sf BUT24 2k00" }),
          { "/channel/2/xover/hp  OFF 2k00  |  BUT24 2k00" } },
        { "padding and digit counts the writer does not use are no difference", builtins(),
          withLines ({ "/channel/1/peq/3 sfff   PEQ   200   0   1.00" }), {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto comparison = comparePresetTexts (c.a, c.b);
        // A failed read also yields an empty difference list, which would satisfy the rows that
        // expect none, so both reads are checked first.
        ASSERT_TRUE (comparison.bothRead());
        EXPECT_EQ (differenceLines (comparison), c.expected);
    }
}

TEST (PresetDiff, DifferenceKeepsTheValuesAsTheFileWritesThem)
{
    const auto comparison = comparePresetTexts (builtins(), withLines ({ "/channel/1/xover/gain f -7.5" }));
    // A wrong count has to end the test here, as differences[0] needs an element.
    ASSERT_EQ (comparison.differences.size(), 1u);
    const auto& d = comparison.differences[0];
    EXPECT_EQ (d.address, "/channel/1/xover/gain");
    // The separating blank plus +0.0 padded to five characters gives two leading blanks; line()
    // makes that three.
    EXPECT_EQ (d.aValues, "  +0.0");
    EXPECT_EQ (d.bValues, "  -7.5");
    EXPECT_EQ (d.line(), "/channel/1/xover/gain   +0.0  |   -7.5");
}

TEST (PresetDiff, TextThatCannotBeReadIsNamedAndComparesNothing)
{
    // Band 3 still differs in this text, so the empty list below shows that one unreadable side
    // stops the whole comparison.
    auto bad = withLines ({ band3 }).replace ("/channel/1/peq/5 ", "/channel/9/peq/5 ");
    const auto comparison = comparePresetTexts (builtins(), bad);
    EXPECT_FALSE (comparison.bothRead());
    EXPECT_TRUE (comparison.a.wasOk());
    EXPECT_EQ (comparison.b.status, PresetReadResult::badLine);
    EXPECT_EQ (comparison.b.lineNumber, 7);
    EXPECT_TRUE (comparison.b.describe().startsWith ("line 7: unknown address"));
    EXPECT_TRUE (comparison.differences.empty());

    const auto unreadable = comparePresetTexts (onlyLines ({ "/channel/1/peq/3 sfff PEQ abc 0 1" }), builtins());
    EXPECT_EQ (unreadable.a.status, PresetReadResult::badLine);
    EXPECT_EQ (unreadable.a.lineNumber, 3);

    EXPECT_EQ (comparePresetTexts ("no markers here", builtins()).a.status, PresetReadResult::notAPreset);
    EXPECT_EQ (comparePresetTexts (builtins(), "").b.status, PresetReadResult::notAPreset);
}
} // namespace
