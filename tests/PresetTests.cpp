// Preset files: reading, writing, the built-in settings and file handling.
#include "model/Nodes.h"
#include "app/PresetDocument.h"
#include "model/PresetText.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Gives each test a new parameter tree, a document working on it and an empty folder of its own.
// The tree hangs on the global rootNode, so two fixtures cannot be alive at once.
struct PresetFixture : ::testing::Test
{
    PresetFixture()
    {
        rootNode = new Croot();
        // The addresses are built before the document is made, since preset lines are written and
        // looked up by address.
        rootNode->buildAddresses();
        doc = std::make_unique<presetDocument> (*rootNode);
        // createTempFile only picks an unused name; the folder itself has to be created.
        folder = juce::File::createTempFile ("tzv-presets");
        folder.createDirectory();
    }
    ~PresetFixture() override
    {
        // A test may leave the folder read-only, and its entries could not be deleted then, so
        // write permission comes back first.
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
        // Members are destroyed after this body has run, which would leave the document alive
        // beyond the tree it was given. Resetting it here keeps the order right.
        doc.reset();
        delete rootNode;
        rootNode = nullptr;
    }

    // The title is left empty so that comparing two snapshots shows parameter changes only; tests
    // that care about the title check presetTitle separately.
    juce::String treeText() { return presetFileText ("", *rootNode); }

    // Channel and band count from 1 as in the addresses, so band (1, 5) is /channel/1/peq/5 and
    // reads channels[0] and bands[4].
    Cpeq& band (int ch, int b) { return *rootNode->channels[ch - 1]->peq->bands[b - 1]; }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        // The null line-end argument keeps the text's line ends as they are, and no byte-order
        // mark is written. An existing file of that name is replaced, which lets loops reuse one
        // name.
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    std::unique_ptr<presetDocument> doc;
    juce::File folder;
};

juce::String builtinWith (const juce::String& from, const juce::String& to)
{
    // Replaces every occurrence of from, and returns the built-in text unchanged if there is none.
    // The from text must therefore repeat the writer's padding exactly, as in "fi   0.00 0".
    return juce::String (builtinSettingsText).replace (from, to);
}
} // namespace

TEST_F (PresetFixture, BuiltinSettingsAreTheWorkingDefaults)
{
    const auto text = presetFileText (presetTitle, *rootNode);
    const auto lines = splitPresetLines (text);
    // Title, marker, /ampmode and end marker make 4 lines. Each channel adds 19: 8 bands, 3
    // crossover lines, 3 for each of 2 deq sections, delay and limiter. 4 + 2 * 19 = 42.
    ASSERT_EQ (lines.size(), 42);
    // The first line of a preset is its title, whatever it says. The built-in text starts directly
    // with the marker, so that word becomes the title too and is written twice.
    EXPECT_EQ (lines[0], "BEGIN_OSC_DATA");
    EXPECT_EQ (lines[1], "BEGIN_OSC_DATA");
    EXPECT_EQ (lines[2], "/ampmode s DUAL");
    EXPECT_EQ (lines[3], "/channel/1/peq/1 sfff PEQ 40.0  +0.0 1.00");
    EXPECT_TRUE (lines.contains ("/channel/1/xover/hp sf OFF 30.0"));
    EXPECT_TRUE (lines.contains ("/channel/2/xover/lp sf OFF 15k00"));
    EXPECT_TRUE (lines.contains ("/channel/1/xover/gain f  +0.0"));
    EXPECT_TRUE (lines.contains ("/channel/1/deq/1/comp fff  +0.0 -30.0 5.0"));
    EXPECT_TRUE (lines.contains ("/channel/1/deq/1/time ff 50.0  1000"));
    EXPECT_TRUE (lines.contains ("/channel/1/deq/2/filt sff BP 2k00 1.00"));
    EXPECT_TRUE (lines.contains ("/channel/1/delay fi   0.00 0"));
    EXPECT_TRUE (lines.contains ("/channel/1/limiter fff  100 100.0  50.0"));
    EXPECT_EQ (lines[41], "END_OSC_DATA");
    // The end marker closes the text without a line end, which is why the split above gives no
    // empty last line.
    EXPECT_FALSE (text.endsWith ("\n"));

    const float freqs[] = { 40, 100, 200, 400, 1000, 2000, 4000, 10000 };
    for (int ch = 1; ch <= 2; ++ch)
        for (int b = 1; b <= 8; ++b)
        {
            EXPECT_EQ (band (ch, b).type->index, 1);
            // The tolerance is relative, 0.004 Hz at 40 Hz and 1 Hz at 10 kHz, because the stored
            // frequency need not be exactly the printed one.
            EXPECT_NEAR (band (ch, b).freq->getValue(), freqs[b - 1], freqs[b - 1] * 1e-4f);
            EXPECT_FLOAT_EQ (band (ch, b).gain->getValue(), 0.0f);
            EXPECT_NEAR (band (ch, b).qual->getValue(), 1.0f, 1e-4f);
        }
    EXPECT_EQ (rootNode->channels[0]->limiter->thres->index, 9989);
    EXPECT_EQ (presetTitle, "BEGIN_OSC_DATA");
}

TEST_F (PresetFixture, SaveAndLoadAgainChangesNothing)
{
    const auto file = folder.getChildFile ("a.tzv");
    ASSERT_TRUE (doc->saveDocument (file).wasOk());
    const auto saved = file.loadFileAsString();
    EXPECT_TRUE (saved.startsWith ("BEGIN_OSC_DATA\nBEGIN_OSC_DATA\n/ampmode s DUAL\n"));

    const auto before = treeText();
    // Counts from after the save, so only the load can add to it.
    ChangeCounter counter (band (1, 1));
    ASSERT_TRUE (doc->loadDocument (file).wasOk());
    EXPECT_EQ (treeText(), before);
    pumpMessages();
    // Loading reports a band once, even though it sets four values and none of them differs from
    // before. The count is read after pumpMessages so that queued notifications have arrived.
    EXPECT_EQ (counter.count, 1);

    // Saving again writes the same bytes, without a byte-order mark.
    const auto again = folder.getChildFile ("b.tzv");
    ASSERT_TRUE (doc->saveDocument (again).wasOk());
    juce::MemoryBlock a, b;
    file.loadFileAsData (a);
    again.loadFileAsData (b);
    EXPECT_EQ (a, b);
    // 0xef is the first byte of a UTF-8 byte-order mark. Without the cast a signed char would be
    // negative and could never equal it, so the check would always pass.
    EXPECT_NE ((unsigned char) static_cast<const char*> (a.getData())[0], 0xef);
}

// Every frequency a band can hold writes a text that reads back to the same
// text, and that text is the value rounded to its last digit (10 Hz in
// "17k57", 0.1 Hz in "400.0"): an opened file saved again is unchanged.
TEST_F (PresetFixture, FrequencyTextIsRoundedAndStable)
{
    auto& freq = *band (1, 5).freq;
    const juce::String address = band (1, 5).getAddress();
    int drifted = 0, offByMoreThanHalfADigit = 0;
    // Steps of 0.07 percent give nearly 9,900 frequencies between 20 Hz and 20 kHz, close enough
    // together to meet many rounding edges in both the plain and the kilo form.
    for (float hz = 20.0f; hz <= 20000.0f; hz *= 1.0007f)
    {
        freq.setValue (hz);
        const auto line = presetLine (band (1, 5));
        auto fields = juce::StringArray::fromTokens (line, " ", "");
        // Padded values leave empty tokens between the blanks, which would shift the index used
        // next.
        fields.removeEmptyStrings();
        const auto digits = fields[3]; // address, type tags, type, frequency
        const bool kilo = digits.containsChar ('k');
        // In the kilo form the k stands where the decimal point would be: "17k57" becomes 17.57
        // and then 17570 Hz.
        const double shown = kilo ? digits.replaceCharacter ('k', '.').getDoubleValue() * 1000.0 : digits.getDoubleValue();
        const int decimals = digits.length() - digits.indexOfAnyOf ("k.") - 1;
        // "17k57" has 2 decimals, so half a digit is 0.5 * 0.01 * 1000 = 5 Hz. "400.0" has 1
        // decimal, which gives 0.05 Hz.
        const double halfDigit = 0.5 * std::pow (10.0, -decimals) * (kilo ? 1000.0 : 1.0);
        // Compared with the value the parameter holds, not with hz, since setting it may already
        // have moved it. The factor 1.001 leaves room for floating-point error at exact halves.
        if (std::abs (shown - freq.getValue()) > halfDigit * 1.001)
            ++offByMoreThanHalfADigit;
        // Reading into a second tree leaves the swept one alone, and a line that was not applied
        // would show up as the default 400.0.
        Croot other;
        other.buildAddresses();
        ASSERT_TRUE (readPresetText ("T\nBEGIN_OSC_DATA\n" + line + "\nEND_OSC_DATA\n", other).wasOk()) << line;
        if (presetLine (*other.channels[0]->peq->bands[4]) != line)
            ++drifted;
    }
    EXPECT_EQ (drifted, 0);
    EXPECT_EQ (offByMoreThanHalfADigit, 0);
}

TEST_F (PresetFixture, TitleIsTheFirstLine)
{
    // The built-in text's own first line now serves only as the marker, because the title stands
    // above it.
    const auto file = write ("mine.tzv", "My preset\n" + juce::String (builtinSettingsText));
    ASSERT_TRUE (doc->loadDocument (file).wasOk());
    EXPECT_EQ (doc->getDocumentTitle(), "My preset");
    const auto out = folder.getChildFile ("out.tzv");
    ASSERT_TRUE (doc->saveDocument (out).wasOk());
    EXPECT_TRUE (out.loadFileAsString().startsWith ("My preset\nBEGIN_OSC_DATA\n"));
}

TEST_F (PresetFixture, TolerantReader)
{
    // Lower-case markers with text after them, CR LF line ends, extra blanks,
    // type tags that are not checked, kilo forms and other digit counts.
    const juce::String text = "Tolerant\r\n"
                              "begin_osc_data extra\r\n"
                              "/ampmode   s    BIAMP1\r\n"
                              "/channel/1/peq/1 xyz PEQ 1k 0 1\r\n"
                              "/channel/2/xover/lp  sf   BUT18   800.000\r\n"
                              "/channel/2/delay fi 12.345 180\r\n"
                              "\r\n"
                              "nonsense-without-blanks\r\n"
                              "End_Osc_Data";
    // Blank lines and lines without any blank are skipped rather than reported, unlike a line with
    // an unknown address.
    const auto r = readPresetText (text, *rootNode);
    ASSERT_TRUE (r.wasOk()) << r.describe();
    EXPECT_EQ (r.title, "Tolerant");
    EXPECT_EQ (rootNode->ampmode->mode->index, 2);
    EXPECT_NEAR (band (1, 1).freq->getValue(), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (band (1, 1).gain->getValue(), 0.0f);
    EXPECT_EQ (rootNode->channels[1]->xover->lp->type->index, 5);
    EXPECT_NEAR (rootNode->channels[1]->xover->lp->freq->getValue(), 800.0f, 0.05f);
    // The delay is held in steps of 0.01, so 12.345 is 1234.5 steps and rounds up to 1235.
    EXPECT_EQ (rootNode->channels[1]->delay->del->index, 1235);

    // The same with CR alone.
    ASSERT_TRUE (readPresetText (text.replace ("\r\n", "\r").replace ("BIAMP1", "STEREO"), *rootNode).wasOk());
    EXPECT_EQ (rootNode->ampmode->mode->index, 1);
}

TEST_F (PresetFixture, BadLineFailsAndChangesNothing)
{
    // One case has an address that is not in the tree; the other two have a good address with an
    // unknown type keyword and a frequency that is no number.
    const struct { const char* bad; const char* reason; } cases[] = {
        { "/channel/9/peq/1 sfff PEQ 1k 0 1", "unknown address" },
        { "/channel/1/peq/2 sfff XYZ 1k 0 1", "unreadable value" },
        { "/channel/1/peq/2 sfff PEQ abc 0 1", "unreadable value" },
    };
    for (const auto& c : cases)
    {
        // The bad line sits in the middle: lines before it must not be applied.
        auto text = builtinWith ("/channel/1/deq/1/comp", juce::String (c.bad) + "\n/channel/1/deq/1/comp")
                        .replace ("/ampmode s DUAL", "/ampmode s BRIDGE")
                        .replace ("/channel/2/peq/8 sfff PEQ 10k", "/channel/2/peq/8 sfff HS12 10k");
        std::vector<ChangeCounter*> counters;
        // A counter on every parameter node catches notifications that treeText() cannot show,
        // such as a value set and then put back.
        rootNode->forEachParamNode ([&] (Cnode* n) { counters.push_back (new ChangeCounter (*n)); });
        pumpMessages();
        const auto before = treeText();
        const auto titleBefore = presetTitle;

        const auto file = write ("bad.tzv", text);
        const auto result = doc->loadDocument (file);
        EXPECT_FALSE (result.wasOk());
        EXPECT_TRUE (result.getErrorMessage().contains ("Line 14")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.bad)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_EQ (treeText(), before);
        EXPECT_EQ (presetTitle, titleBefore);
        // Notifications may still be queued after the load returns, so a zero count means nothing
        // before this call.
        pumpMessages();
        for (auto* counter : counters)
        {
            EXPECT_EQ (counter->count, 0);
            delete counter;
        }
    }
}

TEST_F (PresetFixture, FileLevelFailures)
{
    const auto before = treeText();
    // In turn: no text, no markers, no end marker, no begin marker, and both markers in the wrong
    // order. The last three carry BRIDGE, which would show in the tree if it were applied.
    const juce::String notPresets[] = {
        "",
        "title only",
        "x\nBEGIN_OSC_DATA\n/ampmode s BRIDGE",
        "x\n/ampmode s BRIDGE\nEND_OSC_DATA",
        "x\nEND_OSC_DATA\n/ampmode s BRIDGE\nBEGIN_OSC_DATA",
    };
    for (const auto& text : notPresets)
    {
        const auto result = doc->loadDocument (write ("np.tzv", text));
        EXPECT_EQ (result.getErrorMessage(), "Not a valid Preset (.tzv) file") << text;
        EXPECT_EQ (treeText(), before);
        EXPECT_EQ (presetTitle, "BEGIN_OSC_DATA");
    }

    // An empty path gets the same message as a file that is no preset, whereas a missing file is
    // reported by its name.
    EXPECT_EQ (doc->loadDocument (juce::File()).getErrorMessage(), "Not a valid Preset (.tzv) file");

    const auto missing = doc->loadDocument (folder.getChildFile ("missing.tzv"));
    EXPECT_FALSE (missing.wasOk());
    EXPECT_TRUE (missing.getErrorMessage().contains ("missing.tzv"));
    EXPECT_EQ (presetTitle, "BEGIN_OSC_DATA");

    if (geteuid() != 0) // root reads anything
    {
        const auto locked = write ("locked.tzv", builtinSettingsText);
        // Mode 0 takes away read permission, so the file exists but cannot be opened, a different
        // failure from a missing one.
        chmod (locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_FALSE (doc->loadDocument (locked).wasOk());
    }
    EXPECT_EQ (treeText(), before);
}

TEST_F (PresetFixture, SpeakerMismatchStatus)
{
    // A line that names a single parameter with a one-character value.
    const auto text = builtinWith ("/channel/1/delay fi", "/channel/1/delay/pol i 5\n/channel/1/delay fi");
    const auto before = treeText();
    const auto result = doc->loadDocument (write ("spk.tzv", text));
    EXPECT_EQ (result.getErrorMessage(), "Preset doesn't match to current speaker model!");
    EXPECT_EQ (treeText(), before);

    // A longer single-parameter value is read like any other line, and the
    // lines after it are read too.
    const auto pol = builtinWith ("/channel/1/delay fi   0.00 0", "/channel/1/delay/pol i 180")
                         .replace ("/channel/2/limiter fff  100", "/channel/2/limiter fff 50.0");
    // Here the pol line takes the place of the delay line, so 180 can only have come from it. The
    // limiter of channel 2 comes later in the file, and its 4990 instead of the built-in 9989
    // shows that reading went on.
    ASSERT_TRUE (doc->loadDocument (write ("pol.tzv", pol)).wasOk());
    EXPECT_EQ (rootNode->channels[0]->delay->pol->getStep(), 180);
    EXPECT_EQ (rootNode->channels[1]->limiter->thres->index, 4990);
}

TEST_F (PresetFixture, ChosenExtensionIsReplacedByTzv)
{
    write ("settings.tzv", builtinWith ("/ampmode s DUAL", "/ampmode s STEREO"));
    // Both names exist and only the .tzv one is a preset, so success and STEREO together prove
    // which file was read.
    write ("settings.txt", "not a preset");
    ASSERT_TRUE (doc->loadDocument (folder.getChildFile ("settings.txt")).wasOk());
    EXPECT_EQ (rootNode->ampmode->mode->index, 1);

    ASSERT_TRUE (doc->saveDocument (folder.getChildFile ("saved.txt")).wasOk());
    EXPECT_TRUE (folder.getChildFile ("saved.tzv").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("saved.txt").existsAsFile());
}

TEST_F (PresetFixture, FailedSaveLeavesTheOldFile)
{
    if (geteuid() == 0)
    {
        // Root writes into read-only folders; use a path below a plain file instead.
        const auto blocker = write ("blocker", "x");
        // A plain file cannot act as a folder, so this path cannot be created even by root.
        const auto result = doc->saveDocument (blocker.getChildFile ("p.tzv"));
        EXPECT_EQ (result.getErrorMessage(), "Couldn't write to the file.");
        EXPECT_EQ (blocker.loadFileAsString(), "x");
        return;
    }
    const auto target = write ("old.tzv", "old bytes");
    folder.setReadOnly (true, false);
    // Mode 0555 allows listing and reading but no creating or renaming inside the folder. The old
    // file keeps its own write permission, so a save that wrote straight into it would succeed and
    // lose the old bytes.
    chmod (folder.getFullPathName().toRawUTF8(), 0555);
    const auto result = doc->saveDocument (target);
    EXPECT_EQ (result.getErrorMessage(), "Couldn't write to the file.");
    // Write permission returns before the last check, so the fixture can delete the folder
    // whatever the outcome.
    chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (target.loadFileAsString(), "old bytes");
}

TEST_F (PresetFixture, RecentFilesAreKept)
{
    // This list belongs to the application settings, not to the document, and outlives the test.
    // It is cleared at the start and again at the end, when its entries would point into a deleted
    // folder.
    auto& recent = appSettings().recentFiles;
    recent.clear();
    for (int i = 0; i < 12; ++i)
        doc->setLastDocumentOpened (write ("r" + juce::String (i) + ".tzv", "x"));
    // Twelve files go into a list that holds ten, so the oldest two, r0 and r1, fall out and r11
    // is the latest.
    EXPECT_EQ (recent.getNumFiles(), 10);
    EXPECT_EQ (doc->getLastDocumentOpened().getFileName(), "r11.tzv");
    // r5 is already in the list, so it moves to the front instead of being added twice, and the
    // count stays at ten.
    doc->setLastDocumentOpened (folder.getChildFile ("r5.tzv"));
    EXPECT_EQ (recent.getNumFiles(), 10);
    EXPECT_EQ (doc->getLastDocumentOpened().getFileName(), "r5.tzv");
    recent.clear();
    EXPECT_EQ (doc->getLastDocumentOpened(), juce::File());
}

TEST_F (PresetFixture, FileBytesThatAreNotUtf8)
{
    // A title in Latin-1, a byte-order mark, and bytes that are no UTF-8 at all.
    juce::MemoryBlock latin1;
    const char latin1Text[] = "B\xfchne\nBEGIN_OSC_DATA\n/ampmode s STEREO\nEND_OSC_DATA";
    // The size less one leaves out the terminating zero, which is not part of the file.
    latin1.append (latin1Text, sizeof (latin1Text) - 1);
    const auto f1 = folder.getChildFile ("latin1.tzv");
    f1.replaceWithData (latin1.getData(), latin1.getSize());
    ASSERT_TRUE (doc->loadDocument (f1).wasOk());
    // Bytes that are not valid UTF-8 are taken as Latin-1, so the title must equal the same word
    // spelled in UTF-8.
    EXPECT_EQ (presetTitle, juce::String::fromUTF8 ("B\xc3\xbchne"));
    EXPECT_EQ (rootNode->ampmode->mode->index, 1);

    const auto bom = folder.getChildFile ("bom.tzv");
    const char bomText[] = "\xef\xbb\xbfTitle\nBEGIN_OSC_DATA\n/ampmode s BRIDGE\nEND_OSC_DATA";
    bom.replaceWithData (bomText, sizeof (bomText) - 1);
    ASSERT_TRUE (doc->loadDocument (bom).wasOk());
    // The byte-order mark must be gone before the lines are split, or it would become part of the
    // title.
    EXPECT_EQ (presetTitle, "Title");
    EXPECT_EQ (rootNode->ampmode->mode->index, 4);

    const unsigned char junk[] = { 0xff, 0xfe, 0xc3, 0x28, 0xe2, 0x82, 0x0a, 0xf0, 0x9f, 0x92, 0x0a, 0x00, 0x41 };
    // Decoding has to cope with arbitrary bytes and still return a text; that text has no markers,
    // so the mode keeps the value 4 from the load before.
    EXPECT_EQ (readPresetText (decodePresetBytes (junk, sizeof (junk)), *rootNode).status, PresetReadResult::notAPreset);
    EXPECT_EQ (rootNode->ampmode->mode->index, 4);
}

TEST_F (PresetFixture, RecentFilesAreReadFromTheSettingsFile)
{
    const auto home = juce::File ("~");
    const auto* xdg = std::getenv ("XDG_CONFIG_HOME");
    // An absolute XDG_CONFIG_HOME moves the settings elsewhere, so the default path is checked
    // only when the variable is unset, empty or relative.
    if (xdg == nullptr || xdg[0] != '/')
        EXPECT_EQ (appSettingsFile(), home.getChildFile (".config/TZV Controller/TZV Controller.settings"));

    // A settings file as it would be left by an earlier version: one file
    // that still exists and one that does not.
    const auto kept = write ("kept.tzv", "x");
    juce::RecentlyOpenedFilesList list;
    list.addFile (folder.getChildFile ("gone.tzv"));
    list.addFile (kept);
    const auto settings = appSettingsFile();
    // This is the real settings file of whoever runs the test. Its bytes are kept and put back at
    // the end, or the file is deleted if there was none.
    const bool existed = settings.existsAsFile();
    juce::MemoryBlock old;
    if (existed)
        settings.loadFileAsData (old);
    {
        juce::PropertiesFile file (settings, juce::PropertiesFile::Options());
        file.setValue ("recentFiles", list.toString());
        // The file has to be on disk before AppSettings is created, since that reads the list from
        // there.
        ASSERT_TRUE (file.saveIfNeeded());
    }

    AppSettings fresh;
    // Of the two stored entries, the one whose file does not exist is dropped on reading, which
    // leaves only kept.tzv.
    EXPECT_EQ (fresh.recentFiles.getNumFiles(), 1);
    EXPECT_EQ (fresh.recentFiles.getFile (0), kept);

    if (existed)
        settings.replaceWithData (old.getData(), old.getSize());
    else
        settings.deleteFile();
}
