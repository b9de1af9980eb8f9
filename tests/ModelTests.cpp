// The parameter tree: number text, lookup, walks, grids, text and messages.
#include "model/Nodes.h"
#include "tests/MessageLoop.h"

#include <gtest/gtest.h>
#include <osc/OscReceivedElements.h>

#include <cstring>
#include <vector>

namespace
{
struct TreeFixture : ::testing::Test
{
    TreeFixture()
    {
        tree.buildAddresses();
    }
    Croot tree;

    Cpeq& band (int ch, int b) { return *tree.channels[ch - 1]->peq->bands[b - 1]; }
    template <typename T> T& node (const char* path) { return *static_cast<T*> (tree.findNode (path)); }
};

std::string textOf (Cnode& n)
{
    char buffer[64];
    n.writeText (buffer);
    return buffer;
}

// A received message built with oscpack, for feeding applyMessage.
struct Incoming
{
    char buffer[128];
    osc::OutboundPacketStream stream { buffer, sizeof (buffer) };

    explicit Incoming (const char* address) { stream << osc::BeginMessage (address); }
    template <typename T> Incoming& operator<< (const T& v) { stream << v; return *this; }
    void applyTo (Cnode& n)
    {
        stream << osc::EndMessage;
        osc::ReceivedPacket packet (stream.Data(), stream.Size());
        osc::ReceivedMessage message (packet);
        auto args = message.ArgumentStream();
        n.applyMessage (args);
    }
};
} // namespace

//==============================================================================
struct FormatCase
{
    const char* format;
    double value;
    const char* text;
};

TEST (FormatNumber, EveryFormatInUse)
{
    const FormatCase cases[] = {
        { "%k1f", 20, "20.0" }, { "%k1f", 40, "40.0" }, { "%k1f", 63.3, "63.3" }, { "%k1f", 999.9, "999.9" },
        { "%k1f", 999.95, "1k00" }, { "%k1f", 1000, "1k00" }, { "%k1f", 1500, "1k50" },
        // The kilo form rounds to its last digit (10 Hz), as every other form does.
        { "%k1f", 1994, "1k99" }, { "%k1f", 1996, "2k00" }, { "%k1f", 17569.7, "17k57" },
        { "%k1f", 2000, "2k00" }, { "%k1f", 10000, "10k00" }, { "%k1f", 15000, "15k00" }, { "%k1f", 20000, "20k00" },
        { "%+5.1f", 0, " +0.0" }, { "%+5.1f", 0.5, " +0.5" }, { "%+5.1f", -3, " -3.0" },
        { "%+5.1f", 12.5, "+12.5" }, { "%+5.1f", -12.5, "-12.5" }, { "%+5.1f", -15, "-15.0" },
        { "%4.2f", 0.1, "0.10" }, { "%4.2f", 1.0, "1.00" }, { "%4.2f", 1.414, "1.41" },
        { "%4.2f", 9.995, "10.0" }, { "%4.2f", 10, "10.0" },
        { "%5.1f", -60, "-60.0" }, { "%5.1f", -3.5, " -3.5" }, { "%5.1f", 3.5, "  3.5" },
        { "%5.1f", 100, "100.0" }, { "%5.1f", 1000, " 1000" },
        { "%4.1f", 0.1, " 0.1" }, { "%4.1f", 5, " 5.0" }, { "%4.1f", 50, "50.0" }, { "%4.1f", 100, " 100" },
        { "%3.1f", 2, "2.0" }, { "%3.1f", 9.9, "9.9" }, { "%3.1f", 10, " 10" }, { "%3.1f", 100, "100" },
        { "%6.2f", 0, "  0.00" }, { "%6.2f", 12.34, " 12.34" }, { "%6.2f", 300, "300.00" },
    };
    for (const auto& c : cases)
    {
        char out[32];
        const int n = formatNumber (out, sizeof (out), c.format, c.value);
        EXPECT_STREQ (out, c.text) << c.format << " " << c.value;
        EXPECT_EQ (n, (int) std::strlen (c.text));
    }
}

TEST (FormatNumber, IntegersAndOtherConversions)
{
    const struct { const char* format; int value; const char* text; } cases[] = {
        { "%d", 0, "0" }, { "%d", 180, "180" }, { "%d", -5, "-5" }, { "%4d", -5, "  -5" },
        { "%04d", -5, "-005" }, { "%+d", 7, "+7" }, { "%x", 255, "ff" }, { "%04x", 255, "00ff" },
        { "a%%b%d", 1, "a%b1" }, { "%3n-%d", 2, "---2" }, { "%q%d", 3, "?3" },
    };
    for (const auto& c : cases)
    {
        char out[32];
        formatNumber (out, sizeof (out), c.format, c.value);
        EXPECT_STREQ (out, c.text) << c.format;
    }
    char out[32];
    formatNumber (out, sizeof (out), "[%4s|%s|%c]", "abcdef", "xy", 'z');
    EXPECT_STREQ (out, "[abcd|xy|z]");
}

TEST (FormatNumber, NeverWritesPastTheBuffer)
{
    char out[8];
    std::memset (out, 'X', sizeof (out));
    const int n = formatNumber (out, 5, "%6.2f", 123.456);
    EXPECT_EQ (n, 4);
    EXPECT_STREQ (out, "123.");
    EXPECT_EQ (out[5], 'X');
}

TEST (Parsers, IntegerAndFloatForms)
{
    const struct { const char* text; int value; int used; } ints[] = {
        { "180", 180, 3 }, { "-5 x", -5, 2 }, { "+7", 7, 2 }, { "abc", 0, 0 }, { "-", 0, 1 }, { "12.5", 12, 2 },
    };
    for (const auto& c : ints)
    {
        int v = 99;
        EXPECT_EQ (parseInt (&v, c.text), c.used) << c.text;
        EXPECT_EQ (v, c.value) << c.text;
    }

    const struct { const char* text; float value; int used; } floats[] = {
        { "1k", 1000.0f, 2 }, { "1k5", 1500.0f, 3 }, { "2k00", 2000.0f, 4 }, { "15k001", 15001.0f, 6 },
        { "30.01", 30.01f, 5 }, { "+0.0", 0.0f, 4 }, { "-30.0", -30.0f, 5 }, { "1.2.3", 1.2f, 3 },
        { "1k5k", 1500.0f, 3 }, { "x", 0.0f, 0 }, { "40.0 +0.0", 40.0f, 4 },
    };
    for (const auto& c : floats)
    {
        float v = 99.0f;
        EXPECT_EQ (parseFloat (&v, c.text), c.used) << c.text;
        EXPECT_FLOAT_EQ (v, c.value) << c.text;
    }
}

// What people type into a numeric field: read whole, with the field's unit,
// or refused. The expected values are the decimal numbers the texts mean.
TEST (Parsers, TypedNumbersAcceptedWhole)
{
    const struct { const char* text; const char* units; double value; } accepted[] = {
        // the program's own forms
        { "1k5", "Hz", 1500.0 }, { "1500", "Hz", 1500.0 }, { "2k00", "Hz", 2000.0 }, { "15k001", "Hz", 15001.0 },
        { "40.0", "Hz", 40.0 }, { "-3.0", "dB", -3.0 }, { "+0.5", "dB", 0.5 }, { "3.50", "", 3.5 },
        // a decimal point with a kilo suffix, the unit with or without a blank
        { "2.5k", "Hz", 2500.0 }, { "1.2 kHz", "Hz", 1200.0 }, { "2.5kHz", "Hz", 2500.0 }, { "2.5 k", "Hz", 2500.0 },
        { "2.5k Hz", "Hz", 2500.0 }, { "1k5 Hz", "Hz", 1500.0 }, { "1500 Hz", "Hz", 1500.0 }, { "1500hz", "Hz", 1500.0 },
        { "20 KHZ", "Hz", 20000.0 }, { "1k", "Hz", 1000.0 }, { ".5k", "Hz", 500.0 },
        { "-3 dB", "dB", -3.0 }, { "-3dB", "dB", -3.0 }, { "12 ms", "ms", 12.0 }, { "35 V", "V|Vp", 35.0 },
        { "35.5Vp", "V|Vp", 35.5 }, { "-6 dBfs", "dBfs|dB", -6.0 }, { "-6 dB", "dBfs|dB", -6.0 },
        { "10 ft", "ft", 10.0 }, { "3 m", "m", 3.0 },
        // exponents
        { "1e3", "Hz", 1000.0 }, { "1.5e3", "Hz", 1500.0 }, { "1.5E3 Hz", "Hz", 1500.0 }, { "25e-1", "", 2.5 },
        { "2e+1 dB", "dB", 20.0 },
        // blanks around, a bare point
        { "  250  ", "Hz", 250.0 }, { "\t7.", "ms", 7.0 }, { "-.5", "dB", -0.5 }, { "1.2", "", 1.2 },
    };
    for (const auto& c : accepted)
    {
        double v = -12345.0;
        EXPECT_TRUE (readTypedNumber (c.text, c.units, v)) << "'" << c.text << "' in " << c.units;
        EXPECT_DOUBLE_EQ (v, c.value) << "'" << c.text << "' in " << c.units;
    }
}

TEST (Parsers, TypedNumbersRefusedWhole)
{
    const struct { const char* text; const char* units; } refused[] = {
        // decimal commas: "1,500" would be 1500 to some and 1.5 to others
        { "1,5k", "Hz" }, { "3,5k", "Hz" }, { "1,500", "Hz" }, { "2,5", "" },
        // not a number, or not only one
        { "", "Hz" }, { "   ", "Hz" }, { "-", "dB" }, { ".", "" }, { "k", "Hz" }, { "kHz", "Hz" }, { "abc", "Hz" },
        { "1.2.3", "" }, { "1k5k", "Hz" }, { "12 34", "ms" }, { "0x10", "" }, { "1e", "Hz" }, { "1e+", "Hz" },
        { "1 e3", "Hz" }, { "1k5e3", "Hz" }, { "inf", "" }, { "nan", "" }, { "1e999", "" },
        // a unit that is not the field's, a kilo where no frequency is asked
        { "3 dB", "Hz" }, { "12 ms", "dB" }, { "2.5k", "ms" }, { "1k5", "" }, { "2 kHz", "dB" }, { "1k5 kHz", "Hz" },
        { "2.5 kk", "Hz" }, { "35 Vpp", "V|Vp" }, { "35 V|Vp", "V|Vp" }, { "3 dBfs", "dB" }, { "5 Hzz", "Hz" },
        { "--3", "dB" }, { "+-3", "dB" }, { "3-", "dB" },
    };
    for (const auto& c : refused)
    {
        double v = -12345.0;
        EXPECT_FALSE (readTypedNumber (c.text, c.units, v)) << "'" << c.text << "' in " << c.units;
        EXPECT_EQ (v, -12345.0) << "'" << c.text << "' in " << c.units;
    }
}

//==============================================================================
TEST_F (TreeFixture, FindNodeByPath)
{
    EXPECT_EQ (tree.findNode ("channel/1/peq/3"), &band (1, 3));
    EXPECT_STREQ (tree.findNode ("channel/1/peq/3")->getAddress(), "/channel/1/peq/3");
    EXPECT_EQ (tree.findNode ("channel/1/peq/3 sfff PEQ 1k00 +0.0 1.00"), &band (1, 3));
    EXPECT_EQ (tree.findNode ("channel/1/x"), tree.channels[0]->xover);
    EXPECT_EQ (tree.findNode ("ampmode"), tree.ampmode);
    EXPECT_EQ (tree.findNode ("channel/2/deq/2/filt/qual"), tree.channels[1]->deq->bands[1]->filt->qual);

    for (const char* missing : { "/channel/1/peq/3", "channel/1/peq/9", "channel/3", "channel/1/peq/", "", " channel" })
        EXPECT_EQ (tree.findNode (missing), nullptr) << missing;

    // The length limits the lookup.
    EXPECT_EQ (tree.findNode ("channel/1/peq/3", 9), tree.channels[0]);
}

TEST_F (TreeFixture, ParameterNodesInTreeOrder)
{
    std::vector<std::string> expected { "/ampmode s" };
    for (int ch = 1; ch <= 2; ++ch)
    {
        const std::string c = "/channel/" + std::to_string (ch);
        for (int b = 1; b <= 8; ++b)
            expected.push_back (c + "/peq/" + std::to_string (b) + " sfff");
        for (auto s : { "/xover/hp sf", "/xover/lp sf", "/xover/gain f" })
            expected.push_back (c + s);
        for (int b = 1; b <= 2; ++b)
            for (auto s : { "/comp fff", "/time ff", "/filt sff" })
                expected.push_back (c + "/deq/" + std::to_string (b) + s);
        expected.push_back (c + "/delay fi");
        expected.push_back (c + "/limiter fff");
    }

    std::vector<std::string> seen;
    tree.forEachParamNode ([&] (Cnode* n) { seen.push_back (std::string (n->getAddress()) + " " + n->typeTags()); });
    ASSERT_EQ (seen.size(), 39u);
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (tree.channels[0]->typeTags(), "");
}

TEST_F (TreeFixture, KindsAndTags)
{
    const struct { const char* path; int kind; int tag; } cases[] = {
        { "ampmode", 9, 0 }, { "channel", 1, 0 }, { "channel/2", 1, 2 }, { "channel/2/peq", 2, 2 },
        { "channel/2/peq/5", 2, 2 + 256 * 5 }, { "channel/1/xover/hp", 3, 1 }, { "channel/1/xover/lp", 3, 1 + 256 },
        { "channel/2/xover/gain", 3, 2 + 512 }, { "channel/2/deq/2", 4, 2 + 512 },
        { "channel/2/deq/2/comp", 4, 2 + 512 + 0x10000 }, { "channel/1/deq/1/time", 4, 1 + 256 + 0x20000 },
        { "channel/1/deq/2/filt", 4, 1 + 512 + 0x40000 }, { "channel/2/delay", 5, 2 }, { "channel/1/limiter", 6, 1 },
        { "channel/1/peq/1/freq", ParamLog, 2 }, { "channel/1/delay/pol", ParamInt, 5 },
        { "channel/1/limiter/thres", ParamLinear, 6 }, { "ampmode/mode", ParamKeyword, 9 },
    };
    for (const auto& c : cases)
    {
        Cnode* n = tree.findNode (c.path);
        ASSERT_NE (n, nullptr) << c.path;
        EXPECT_EQ (n->getKind(), c.kind) << c.path;
        EXPECT_EQ (n->getTag(), c.tag) << c.path;
    }
    EXPECT_EQ (tree.channels[0]->xover->hp->parent, tree.channels[0]->xover);
}

//==============================================================================
TEST (Grids, LogarithmicFrequency)
{
    Cparam f ("freq", 2, 20.0f, 20000.0f, -600, "%k1f");
    EXPECT_EQ (f.maxIndex, 600000);
    f.setValue (1000.0f);
    EXPECT_NEAR (f.getValue(), 1000.0f, 0.01f);
    EXPECT_EQ (f.getStep(), f.index / 1000);
    f.setStep (600);
    EXPECT_FLOAT_EQ (f.getValue(), 20000.0f);
    f.setStep (700);
    EXPECT_EQ (f.index, 600000);
    EXPECT_FLOAT_EQ (f.getValue(), 20000.0f);
    f.setValue (5.0f);
    EXPECT_FLOAT_EQ (f.getValue(), 20.0f);
    f.setValue (-1.0f);
    EXPECT_EQ (f.index, 0);
    f.setValue (30000.0f);
    EXPECT_FLOAT_EQ (f.getValue(), 20000.0f);
    f.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (f.index, 0);
    f.setStep (3);
    f.stepBy (2);
    EXPECT_EQ (f.getStep(), 5);
    f.stepBy (-100);
    EXPECT_EQ (f.index, 0);
}

TEST (Grids, LinearValuesQuantiseAndClamp)
{
    const struct { float lo, hi; int steps; float in; int index; float out; } cases[] = {
        { -15, 15, 61, 0.26f, 31, 0.5f },        // PEQ gain, 0.5 dB grid
        { -15, 15, 61, -3.2f, 24, -3.0f },
        { -15, 15, 61, -20.0f, 0, -15.0f },
        { -15, 15, 61, 20.0f, 60, 15.0f },
        { -12, 12, 241, 0.26f, 123, 0.3f },      // crossover gain, 0.1 dB grid
        { 0.1f, 115, 11490, 100.0f, 9989, 99.9987f }, // limiter threshold
        { 0.1f, 115, 11490, 50.0f, 4990, 50.004f },
        { 0, 300, 30001, 12.345f, 1235, 12.35f }, // delay, 0.01 ms grid
        { 20, 4000, 1593, 10.0f, 0, 20.0f },     // release
    };
    for (const auto& c : cases)
    {
        Cparam p ("p", 0, c.lo, c.hi, c.steps, "%5.1f");
        p.setValue (c.in);
        EXPECT_EQ (p.index, c.index) << c.in;
        EXPECT_NEAR (p.getValue(), c.out, 0.0005f) << c.in;
    }
}

TEST (Grids, IntegerAndKeyword)
{
    Cparam pol ("pol", 5, 180);
    pol.setStep (200);
    EXPECT_EQ (pol.getStep(), 180);
    pol.setStep (-3);
    EXPECT_EQ (pol.getStep(), 0);
    pol.setValue (90.9f);
    EXPECT_EQ (pol.index, 90);

    Cparam mode ("mode", 9, 5, ampModeKeywords);
    EXPECT_EQ (mode.readText ("BIAMP2 x"), 6);
    EXPECT_EQ (mode.index, 3);
    EXPECT_EQ (mode.readText ("XYZ"), 0);
    EXPECT_EQ (mode.index, 3);
}

//==============================================================================
TEST_F (TreeFixture, TextForms)
{
    auto& b = band (1, 1);
    b.type->setStep (1);
    b.freq->setValue (40.0f);
    b.gain->setValue (0.0f);
    b.qual->setValue (1.0f);
    EXPECT_EQ (textOf (b), " PEQ 40.0  +0.0 1.00");

    auto& delay = *tree.channels[0]->delay;
    EXPECT_EQ (textOf (delay), "   0.00 0");
    auto& lim = *tree.channels[0]->limiter;
    lim.thres->setValue (100.0f);
    lim.rel->setValue (100.0f);
    lim.hold->setValue (50.0f);
    EXPECT_EQ (textOf (lim), "  100 100.0  50.0");

    auto& comp = *tree.channels[0]->deq->bands[0]->comp;
    comp.mgain->setValue (0.0f);
    comp.thres->setValue (-30.0f);
    comp.ratio->setValue (5.0f);
    EXPECT_EQ (textOf (comp), "  +0.0 -30.0 5.0");
    auto& time = *tree.channels[0]->deq->bands[0]->time;
    time.att->setValue (50.0f);
    time.rel->setValue (1000.0f);
    EXPECT_EQ (textOf (time), " 50.0  1000");
}

TEST_F (TreeFixture, ReadTextIntoContainers)
{
    auto& b = band (1, 2);
    b.gain->setValue (3.0f);
    b.qual->setValue (2.0f);
    ChangeCounter counter (b);

    EXPECT_EQ (b.readText ("PEQ 40.0"), 0);
    EXPECT_EQ (b.type->index, 1);
    EXPECT_NEAR (b.freq->getValue(), 40.0f, 0.01f);
    EXPECT_FLOAT_EQ (b.gain->getValue(), 3.0f);
    EXPECT_NEAR (b.qual->getValue(), 2.0f, 0.001f);

    b.freq->setValue (500.0f);
    EXPECT_EQ (b.readText ("XYZ 40.0"), -1);
    EXPECT_EQ (b.type->index, 1);
    EXPECT_NEAR (b.freq->getValue(), 500.0f, 0.1f);

    EXPECT_EQ (b.readText ("LS6 abc"), -1);
    EXPECT_EQ (b.type->index, 2);
    EXPECT_FLOAT_EQ (b.freq->getValue(), 20.0f);

    // Frequencies in the kilo form and with other digit counts.
    auto& lp = *tree.channels[0]->xover->lp;
    EXPECT_EQ (lp.readText ("BUT18   15k001   "), 0);
    EXPECT_EQ (lp.type->index, 5);
    EXPECT_NEAR (lp.freq->getValue(), 15001.0f, 5.0f);
    EXPECT_EQ (textOf (lp), " BUT18 15k00");
    EXPECT_EQ (lp.readText ("LR24 1k"), 0);
    EXPECT_EQ (textOf (lp), " LR24 1k00");

    pumpMessages();
    EXPECT_GE (counter.count, 1);
}

//==============================================================================
TEST_F (TreeFixture, EveryNodeKindRoundTripsItsMessage)
{
    // Give every node odd values, send them, decode the packets and apply
    // them to a second tree: both trees must then write the same text.
    int i = 0;
    tree.forEachParamNode ([&] (Cnode* n) {
        for (Cnode* c = n->firstChildOrNull(); c != nullptr; c = n->childAfter (c))
        {
            auto* p = static_cast<Cparam*> (c);
            p->setStep ((++i * 7) % (p->getKind() == ParamLog ? p->maxIndex / 1000 + 1 : p->maxIndex + 1));
        }
    });

    Croot other;
    other.buildAddresses();
    tree.forEachParamNode ([&] (Cnode* n) {
        auto packet = buildNodeMessage (*n, n->getAddress());
        EXPECT_LE (packet->size(), 62) << n->getAddress();
        osc::ReceivedPacket rp (packet->data(), packet->size());
        osc::ReceivedMessage m (rp);
        EXPECT_STREQ (m.AddressPattern(), n->getAddress());
        EXPECT_EQ (std::string (m.TypeTags()), std::string (n->typeTags()));
        Cnode* target = other.findNode (m.AddressPattern() + 1);
        ASSERT_NE (target, nullptr);
        auto args = m.ArgumentStream();
        target->applyMessage (args);
        EXPECT_EQ (textOf (*target), textOf (*n)) << n->getAddress();
    });
}

TEST_F (TreeFixture, PeqMessageValues)
{
    auto& b = band (1, 3);
    ChangeCounter counter (b);
    Incoming msg ("/channel/1/peq/3");
    (msg << "LS12" << 1000.0f << -3.2f << 0.7f).applyTo (b);
    EXPECT_EQ (b.type->index, 3);
    EXPECT_NEAR (b.freq->getValue(), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (b.gain->getValue(), -3.0f);
    EXPECT_NEAR (b.qual->getValue(), 0.7f, 0.0001f);
    pumpMessages();
    EXPECT_EQ (counter.count, 1);

    b.type->setStep (5);
    b.freq->setValue (20000.0f);
    b.gain->setValue (15.0f);
    b.qual->setValue (10.0f);
    auto packet = buildNodeMessage (b, b.getAddress());
    osc::ReceivedPacket rp (packet->data(), packet->size());
    osc::ReceivedMessage m (rp);
    EXPECT_STREQ (m.TypeTags(), "sfff");
    auto a = m.ArgumentsBegin();
    EXPECT_STREQ ((a++)->AsString(), "HS12");
    EXPECT_FLOAT_EQ ((a++)->AsFloat(), 20000.0f);
    EXPECT_FLOAT_EQ ((a++)->AsFloat(), 15.0f);
    EXPECT_FLOAT_EQ ((a++)->AsFloat(), 10.0f);
    EXPECT_TRUE (a == m.ArgumentsEnd());
}

TEST_F (TreeFixture, UnknownKeywordKeepsTypeButTakesTheRest)
{
    auto& lp = *tree.channels[1]->xover->lp;
    Incoming ok ("/channel/2/xover/lp");
    (ok << "LR24" << 2500.0f).applyTo (lp);
    EXPECT_EQ (lp.type->index, 8);
    Incoming unknown ("/channel/2/xover/lp");
    (unknown << "XYZ" << 800.0f).applyTo (lp);
    EXPECT_EQ (lp.type->index, 8);
    EXPECT_NEAR (lp.freq->getValue(), 800.0f, 0.05f);
}

TEST_F (TreeFixture, ModeDelayLimiterSpeakerMessages)
{
    auto& mode = *tree.ampmode;
    Incoming m1 ("/ampmode");
    (m1 << "BIAMP2").applyTo (mode);
    EXPECT_EQ (mode.mode->index, 3);
    Incoming m2 ("/ampmode");
    (m2 << "BRIDGE").applyTo (mode);
    EXPECT_EQ (mode.mode->index, 4);

    auto& delay = *tree.channels[1]->delay;
    Incoming d ("/channel/2/delay");
    (d << 12.345f << (osc::int32) 180).applyTo (delay);
    EXPECT_EQ (delay.del->index, 1235);
    EXPECT_EQ (delay.pol->getStep(), 180);
    auto packet = buildNodeMessage (delay, delay.getAddress());
    osc::ReceivedPacket rp (packet->data(), packet->size());
    osc::ReceivedMessage back (rp);
    EXPECT_STREQ (back.TypeTags(), "fi");
    EXPECT_NEAR (back.ArgumentsBegin()->AsFloat(), 12.35f, 1e-5f);

    auto& lim = *tree.channels[0]->limiter;
    Incoming l ("/channel/1/limiter");
    (l << 50.0f << 10.0f << 2000.0f).applyTo (lim);
    EXPECT_EQ (lim.thres->index, 4990);
    EXPECT_FLOAT_EQ (lim.rel->getValue(), 20.0f);
    EXPECT_FLOAT_EQ (lim.hold->getValue(), 2000.0f);
    EXPECT_EQ (textOf (lim), " 50.0  20.0  2000");

    Ciospeaker speaker;
    Incoming s ("/speaker");
    (s << (osc::int32) 150).applyTo (speaker);
    EXPECT_EQ (speaker.value->getStep(), 100);
    Incoming s2 ("/speaker");
    (s2 << (osc::int32) -4).applyTo (speaker);
    EXPECT_EQ (speaker.value->getStep(), 0);
    EXPECT_TRUE (speaker.getAddress()[0] == '\0');
}

// Every rejected message raises oscpack's exception and leaves the node as it was.
TEST_F (TreeFixture, RejectedMessagesChangeNothing)
{
    struct Case
    {
        const char* path;
        std::function<void (Incoming&)> args;
        const char* error;
    };
    const Case cases[] = {
        { "channel/1/peq/3", [] (Incoming& m) { m << "PEQ" << 1000.0f << 0.0f; }, "missing argument" },
        { "channel/1/peq/3", [] (Incoming& m) { m << "PEQ" << 1000.0f << 0.0f << 1.0f << 1.0f; }, "too many arguments" },
        { "channel/1/peq/3", [] (Incoming& m) { m << "PEQ" << (osc::int32) 1000 << 0.0f << 1.0f; }, "wrong argument type" },
        { "ampmode", [] (Incoming& m) { m << (osc::int32) 3; }, "wrong argument type" },
        { "ampmode", [] (Incoming&) {}, "missing argument" },
        { "channel/1/delay", [] (Incoming& m) { m << 1.5f << 180.0f; }, "wrong argument type" },
        { "channel/1/delay", [] (Incoming& m) { m << 1.5f; }, "missing argument" },
        { "channel/2/xover/gain", [] (Incoming& m) { m << 1.0f << 1.0f; }, "too many arguments" },
        { "channel/2/xover/hp", [] (Incoming& m) { m << 1.0f << 100.0f; }, "wrong argument type" },
        { "channel/1/deq/2/comp", [] (Incoming& m) { m << 1.0f << -10.0f; }, "missing argument" },
        { "channel/1/deq/2/time", [] (Incoming& m) { m << 1.0f << (osc::int32) 2; }, "wrong argument type" },
        { "channel/1/deq/1/filt", [] (Incoming& m) { m << "LP6" << 100.0f << 1.0f << "x"; }, "too many arguments" },
        { "channel/2/limiter", [] (Incoming& m) { m << 1.0f << 100.0f << "50"; }, "wrong argument type" },
    };
    for (const auto& c : cases)
    {
        Cnode* n = tree.findNode (c.path);
        ASSERT_NE (n, nullptr);
        ChangeCounter counter (*n);
        const auto before = textOf (*n);
        Incoming m (n->getAddress());
        c.args (m);
        try
        {
            m.applyTo (*n);
            ADD_FAILURE() << c.path << " accepted a bad message";
        }
        catch (const osc::Exception& e)
        {
            EXPECT_STREQ (e.what(), c.error) << c.path;
        }
        EXPECT_EQ (textOf (*n), before) << c.path;
        pumpMessages (5);
        EXPECT_EQ (counter.count, 0) << c.path;
    }
}

// A node's message goes to the sender in use, whatever stands behind it, and
// nowhere (without harm) when there is none.
TEST_F (TreeFixture, NodesSendThroughTheSenderInUse)
{
    struct Recorder : PacketSender
    {
        bool send (OscPacketPtr packet) override
        {
            osc::ReceivedPacket rp (packet->data(), packet->size());
            osc::ReceivedMessage m (rp);
            sent.push_back (std::string (m.AddressPattern()) + " " + m.TypeTags());
            return true;
        }
        std::vector<std::string> sent;
    } recorder;

    EXPECT_EQ (tree.sendThrough (&recorder), nullptr);
    auto& band = *tree.channels[0]->peq->bands[2];
    band.sendToDevice (band.getAddress());
    tree.channels[1]->delay->sendToDevice ("/channel/2/delay");
    // Another tree's nodes go to its own sender (none here), not to this one.
    Croot other;
    other.buildAddresses();
    other.channels[0]->peq->bands[0]->sendToDevice ("/channel/1/peq/1");
    EXPECT_EQ (tree.sendThrough (nullptr), &recorder);
    band.sendToDevice (band.getAddress());

    EXPECT_EQ (recorder.sent, (std::vector<std::string> { "/channel/1/peq/3 sfff", "/channel/2/delay fi" }));
}
