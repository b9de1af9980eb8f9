// Dropping a filter text on the Parametric EQ page.
#include "app/LookAndFeel.h"
#include "model/Nodes.h"
#include "pages/Pages.h"
#include "pages/PeqMaths.h"
#include "presets/PresetDocument.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Feeds a small equaliser export through the page's importFilterFile and checks the question, the
// parameter tree, the queued messages and the graph's response afterwards. The fixture builds the
// page over a scoped tree with a held session and scripted dialogs, so a test sets the user's
// answer in advance and then reads what was asked and what was sent. A refused question or an
// unreadable file must leave the tree's text unchanged and the sent list empty. The last test
// draws the question and the page into images and needs a display.
const char* const rewFile = "Filter Settings file\n\nRoom EQ V5.20.13\nDated: 12-Mar-2024 21:03:11\n\n"
                            "Equaliser: Generic\nAverage 1\n"
                            "Filter  1: ON  PK       Fc   28.55 Hz  Gain  -4.30 dB  Q  4.914\n"
                            "Filter  2: ON  PK       Fc   63.10 Hz  Gain  -7.00 dB  Q  2.500\n"
                            "Filter  3: ON  PK       Fc   104.0 Hz  Gain  -6.10 dB  Q  3.678\n"
                            "Filter  4: ON  PK       Fc   1850 Hz   Gain   2.75 dB  Q  1.200\n"
                            "Filter  5: ON  None\n"
                            "Filter  6: ON  None\n";

struct PeqImportFixture : ::testing::Test
{
    // Every tab is told of each of its bands once, as a change in the tree would do it. Whatever
    // that queues is cleared at the end, so a test sees only the messages it causes itself.
    PeqImportFixture()
    {
        page = std::make_unique<CPeqPage>();
        peqPage = page.get();
        for (auto& tab : page->channelTabs)
            for (auto* band : tab->bands)
                tab->changeListenerCallback (band);
        held.clear();
    }
    ~PeqImportFixture() override
    {
        // The global goes first, so it never points at a destroyed page.
        peqPage = nullptr;
        page.reset();
    }
    juce::File write (const char* text)
    {
        // The temporary name serves as a folder, which has to exist before the text can be written
        // into it. The fixed file name is the one the question quotes.
        auto f = folder.getFile().getChildFile ("filters.txt");
        folder.getFile().createDirectory();
        f.replaceWithText (text);
        return f;
    }
    // The first argument is the same on each call, so two texts differ only when the tree does.
    juce::String tree() { return presetFileText ("t", *rootNode); }
    Cpeq& band (int c, int b) { return *rootNode->channels[c]->peq->bands[b]; }

    ScopedRootTree scopedTree;
    HeldSession held;
    ScriptedDialogs dialogs;
    juce::TemporaryFile folder;
    std::unique_ptr<CPeqPage> page;
};

TEST_F (PeqImportFixture, CancelChangesNothingAndSendsNothing)
{
    const auto before = tree();
    dialogs.answerOk = false;
    // False stands for a refused question here as well as for a file that could not be read.
    EXPECT_FALSE (page->importFilterFile (write (rewFile)));
    ASSERT_EQ (dialogs.questions.size(), 1);
    const auto q = dialogs.questions[0];
    EXPECT_TRUE (q.startsWith ("Import filters | Import filters.txt into Channel A?")) << q;
    EXPECT_TRUE (q.contains ("Band 1: PK 28.55 Hz -4.30 dB Q 4.914  ->  PEQ")) << q;
    EXPECT_TRUE (q.contains ("Band 5: not in the file  ->  OFF")) << q;
    EXPECT_TRUE (q.contains ("Largest deviation from the file, 20 Hz to 20 kHz: ")) << q;
    EXPECT_EQ (tree(), before);
    EXPECT_TRUE (held.sent().isEmpty());
}

TEST_F (PeqImportFixture, AnsweredImportStoresTheVisibleChannelAndSendsItsBands)
{
    page->tabs->setCurrentTabIndex (1);
    const auto channelA = presetDataLines (*rootNode).joinIntoString ("\n").fromFirstOccurrenceOf ("/channel/1/peq", true, false).upToFirstOccurrenceOf ("/channel/1/xover", false, false);
    ASSERT_TRUE (page->importFilterFile (write (rewFile)));
    EXPECT_TRUE (dialogs.questions[0].contains ("into Channel B?"));
    EXPECT_EQ (band (1, 0).type->getStep(), 1);
    // The stored value need not be the file's own: 3 % allows 27.69 to 29.41 Hz here, and the gain
    // below may lie between -7.51 and -6.49 dB.
    EXPECT_NEAR (band (1, 0).freq->getValue(), 28.55, 28.55 * 0.03);
    EXPECT_NEAR (band (1, 1).gain->getValue(), -7.0, 0.51);
    EXPECT_EQ (band (1, 4).type->getStep(), 0);
    EXPECT_FALSE (page->channelTabs[1]->enableButtons[4]->getToggleState());
    EXPECT_TRUE (page->channelTabs[1]->enableButtons[0]->getToggleState());
    // Bands 5 to 8 have no filter in the text but are sent too, otherwise the receiver would keep
    // their old settings.
    for (int b = 1; b <= 8; ++b)
        EXPECT_TRUE (held.sentTo (("/channel/2/peq/" + juce::String (b)).toRawUTF8())) << b;
    EXPECT_FALSE (held.sentTo ("/channel/1/peq/1"));
    // Channel A is untouched.
    EXPECT_TRUE (presetDataLines (*rootNode).joinIntoString ("\n").contains (channelA));
    // The graph shows the new response (doubled dB scale): the 7 dB cut near 63 Hz.
    EXPECT_LT (peqResponse (eqDisplay, 1, 63.1f, false), -10.0f);
}

TEST_F (PeqImportFixture, AWrongFileShowsTheReadersMessageAndChangesNothing)
{
    const auto before = tree();
    EXPECT_FALSE (page->importFilterFile (write ("Filter 1: ON PK Fc 28,55 Hz Gain -4,30 dB Q 4,914\n")));
    // The reader fails before the user is asked, so there is a message but no question.
    EXPECT_TRUE (dialogs.questions.isEmpty());
    ASSERT_EQ (dialogs.messages.size(), 1);
    EXPECT_TRUE (dialogs.messages[0].contains ("line 1: \"28,55\" has a decimal comma")) << dialogs.messages[0];
    EXPECT_TRUE (dialogs.messages[0].contains ("Nothing was changed."));
    // Nothing was written under this name, so opening it fails and adds a second message.
    EXPECT_FALSE (page->importFilterFile (folder.getFile().getChildFile ("missing.txt")));
    EXPECT_EQ (dialogs.messages.size(), 2);
    EXPECT_EQ (tree(), before);
    EXPECT_TRUE (held.sent().isEmpty());
}

// The question as the program's look draws it, and the page after the
// import, written as PNG files for a look (TZV_SNAPSHOT_DIR, else /tmp).
TEST_F (PeqImportFixture, ImportQuestionAndGraphOnDisplay)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    ASSERT_TRUE (page->importFilterFile (write (rewFile)));
    // The scripted dialogs record title and text joined by " | "; the window gets its title
    // separately.
    const auto message = dialogs.questions[0].fromFirstOccurrenceOf (" | ", false, false);
    DefaultLookAndFeel laf;
    applyColourScheme (laf);
    std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow ("Import filters", message, "Import", "Cancel", {},
                                                                     juce::MessageBoxIconType::QuestionIcon, 2, nullptr));
    const auto* dir = std::getenv ("TZV_SNAPSHOT_DIR");
    const juce::File out (dir != nullptr ? dir : "/tmp");
    const auto questionImage = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
    page->setBounds (0, 0, 720, 470);
    pumpMessages();
    const auto pageImage = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    for (auto [image, name] : { std::pair { questionImage, "peq_import_question.png" }, { pageImage, "peq_import_page.png" } })
    {
        // A FileOutputStream opens an existing file at its end, so it is rewound and truncated to
        // replace the image of an earlier run.
        juce::FileOutputStream stream (out.getChildFile (name));
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat png;
        EXPECT_TRUE (png.writeImageToStream (image, stream));
    }
    EXPECT_GT (alert->getWidth(), 300);
}
} // namespace
