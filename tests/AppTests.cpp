// The main window as the program builds it (needs a display: runs under
// Xvfb), and the images embedded in the program.
#include "ui/Images.h"
#include "app/MainWindow.h"
#include "app/RemoteControl.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "app/PresetDocument.h"
#include "model/PresetText.h"
#include "widgets/FilterDrag.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The program's main window needs a display; its question boxes are
// answered "Cancel", and the preset document pointer is put back afterwards.
struct MainWindowFixture : ::testing::Test
{
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display";
        dialogs.answerOk = false;
    }
    ~MainWindowFixture() override { presetDoc = previousDoc; }

    ScriptedDialogs dialogs;
    presetDocument* previousDoc = presetDoc;
};
} // namespace

TEST_F (MainWindowFixture, StartsWithTheBuiltinSettingsOnDisplay)
{
    {
        WindowScale scale (std::nullopt, nullptr, 1.0);
        MainWindow window (scale);
        ASSERT_NE (rootNode, nullptr);
        ASSERT_NE (presetDoc, nullptr);
        ASSERT_NE (presetDoc, previousDoc);

        // Channel 1, PEQ band 1: "PEQ", 40 Hz, 0 dB, Q 1.
        auto* band = rootNode->channels[0]->peq->bands[0];
        EXPECT_STREQ (band->type->keyword(), "PEQ");
        EXPECT_NEAR (band->freq->getValue(), 40.0f, 0.01f);
        EXPECT_FLOAT_EQ (band->gain->getValue(), 0.0f);
        EXPECT_NEAR (band->qual->getValue(), 1.0f, 1e-4f);
        EXPECT_EQ (presetDoc->getDocumentTitle(), "BEGIN_OSC_DATA");

        EXPECT_EQ (window.getName(), " TZV Controller [not connected!]");
        EXPECT_TRUE (window.isVisible());
        EXPECT_FALSE (window.isResizable());
        EXPECT_NE (window.getCloseButton(), nullptr);
        EXPECT_NE (window.getMinimiseButton(), nullptr);
        EXPECT_EQ (window.getMaximiseButton(), nullptr);
        EXPECT_EQ (window.getBackgroundColour().getARGB(), 0xff222222u);
        ASSERT_NE (window.getContentComponent(), nullptr);
        EXPECT_EQ (window.getContentComponent()->getWidth(), 912);
        EXPECT_EQ (window.getContentComponent()->getHeight(), 516);
        EXPECT_EQ (window.getContentComponent(), mainSurface);

        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_EQ (window.getX(), area.getX() + area.getWidth() / 2 - window.getWidth() / 2);
        EXPECT_EQ (window.getY(), area.getY() + area.getHeight() / 2 - window.getHeight() / 2);

        // 150 % from the View menu: the window keeps its layout and is drawn
        // half as large again on the screen.
        ASSERT_NE (mainSurface->viewMenu, nullptr);
        const int logicalWidth = window.getWidth();
        mainSurface->viewMenu->picked (ViewMenu::firstScaleItem + 2);
        EXPECT_NEAR (juce::Desktop::getInstance().getGlobalScaleFactor() * juceDisplayScale(), 1.5, 1e-6);
        EXPECT_EQ (window.getContentComponent()->getWidth(), 912);
        ASSERT_NE (window.getPeer(), nullptr);
        EXPECT_NEAR (window.getPeer()->getBounds().getWidth(), logicalWidth * 1.5, 1.0);
        // Tooltips at the window's scale too (JUCE's own, over a control, stay at 100 %).
        EXPECT_NEAR (mainSurface->tooltipWindow->getDesktopScaleFactor(), juce::Desktop::getInstance().getGlobalScaleFactor(), 1e-6);
        mainSurface->viewMenu->picked (ViewMenu::firstScaleItem);
        EXPECT_NEAR (juce::Desktop::getInstance().getGlobalScaleFactor() * juceDisplayScale(), 1.0, 1e-6);
        EXPECT_EQ (window.getPeer()->getBounds().getWidth(), logicalWidth);
    }
    EXPECT_EQ (rootNode, nullptr);
    EXPECT_EQ (mainSurface, nullptr);
    EXPECT_EQ (presetDoc, nullptr); // the window deleted its document
}

// The window shows tooltips, and every control whose purpose is not written
// on it carries one: the knobs, the load boxes, the graph handles, the
// memory buttons and the undo and redo arrows (which name their step).
TEST_F (MainWindowFixture, ControlsWithoutWordsCarryTooltipsOnDisplay)
{
    {
        WindowScale scale (std::nullopt, nullptr, 1.0);
        MainWindow window (scale);
        ASSERT_NE (mainSurface, nullptr);
        ASSERT_NE (mainSurface->tooltipWindow, nullptr);

        int sliders = 0, handles = 0, wordless = 0;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            auto* client = dynamic_cast<juce::TooltipClient*> (&c);
            const auto tip = client != nullptr ? client->getTooltip() : juce::String();
            const auto where = c.getName() + " in " + (c.getParentComponent() != nullptr ? c.getParentComponent()->getName() : "");
            if (dynamic_cast<juce::Slider*> (&c) != nullptr)
            {
                ++sliders;
                EXPECT_TRUE (tip.isNotEmpty()) << where;
            }
            else if (dynamic_cast<filter_drag*> (&c) != nullptr)
            {
                ++handles;
                EXPECT_TRUE (tip.isNotEmpty()) << where;
            }
            else if (auto* b = dynamic_cast<juce::TextButton*> (&c); b != nullptr && b->getButtonText().trim().length() <= 1)
            {
                ++wordless;
                EXPECT_TRUE (tip.isNotEmpty()) << where;
            }
            for (auto* child : c.getChildren())
                walk (*child);
        };
        // Every page, shown or not.
        for (int i = 0; i < mainSurface->pageTabs->getNumTabs(); ++i)
            walk (*mainSurface->pageTabs->getTabContentComponent (i));
        walk (*mainSurface);
        EXPECT_GE (sliders, 8 * 3 + 2 * 6 + 4 + 2 + 8); // the EQ bands, crossover and limiter knobs
        EXPECT_GE (handles, 8 + 4);
        EXPECT_GE (wordless, 2); // memories A and B
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (configPage->loadBox (c)->getTooltip().isNotEmpty());

        // The undo arrow names the step it would undo.
        rootNode->channels[0]->peq->bands[2]->gain->setValue (3.0f);
        peqPage->channelTab (0).bandEdited (2);
        auto& edits = *mainSurface->editControls;
        EXPECT_EQ (edits.undoButton().getTooltip(), "Undo");
        EXPECT_EQ (edits.redoButton().getTooltip(), "Redo");
        edits.history().endGesture();
        pumpMessages();
        EXPECT_EQ (edits.undoButton().getTooltip(), "Undo: Parametric EQ A, band 3 gain");
    }
}

// Every image resources/artwork.json draws, and the window's icon, is in the
// program under its file name, with the size the description gives.
TEST (EmbeddedImages, EachDrawnImageAndTheIconLoadWithTheirSize)
{
    const juce::File description (juce::String (TZV_SOURCE_DIR) + "/resources/artwork.json");
    const auto root = juce::JSON::parse (description.loadFileAsString());
    const auto images = root["images"];
    ASSERT_GT (images.size(), 30);
    for (int i = 0; i < images.size(); ++i)
    {
        const auto name = images[i]["file"].toString();
        const auto image = embeddedImage (name.toRawUTF8());
        EXPECT_EQ (image.getWidth(), (int) images[i]["width"]) << name;
        EXPECT_EQ (image.getHeight(), (int) images[i]["height"]) << name;
    }
    const auto icon = embeddedImage ("tzv-controller-128.png");
    EXPECT_EQ (icon.getWidth(), 128);
    EXPECT_EQ (icon.getHeight(), 128);
    EXPECT_FALSE (embeddedImage ("tzv-controller-129.png").isValid());
}
