// The window's scale (its rules, the remembered choice, the command line)
// and the keyboard: the graph handles' keys with their undo step, the order
// Tab takes through a graph page, and the page keys.
#include "TestSupport.h"
#include "ProgramHarness.h"
#include "app/CommandLine.h"
#include "app/ProgramGlobals.h"
#include "app/ViewMenu.h"
#include "app/WindowScale.h"
#include "ui/Artwork.h"
#include "ui/Images.h"
#include "widgets/GraphFocusOrder.h"

#include <gtest/gtest.h>

#include <cmath>

//==============================================================================
TEST (WindowScaleRules, FactorsTheCommandLineAndTheSettingsAccept)
{
    const struct { const char* text; double factor; } cases[] = {
        { "1", 1.0 }, { "1.0", 1.0 }, { "1.25", 1.25 }, { " 1.5 ", 1.5 }, { "1.75", 1.75 }, { "2", 2.0 }, { "2.00", 2.0 },
        // Anything else: nothing (-1 below).
        { "abc", -1 }, { "7", -1 }, { "1.3", -1 }, { "0", -1 }, { "-2", -1 }, { "", -1 }, { "1.5.0", -1 }, { "150%", -1 },
        { ".", -1 }, { "nan", -1 }, { "1e0", -1 },
    };
    for (const auto& c : cases)
    {
        const auto read = windowScale::readFactor (c.text);
        if (c.factor < 0)
            EXPECT_FALSE (read.has_value()) << c.text;
        else
            EXPECT_EQ (read.value_or (-1.0), c.factor) << c.text;
    }
}

TEST (WindowScaleRules, TheDesktopsScaleIsTheLargestOfItsSettingsAsAnOfferedStep)
{
    const struct { const char* dpi; const char* gdk; double display; double expected; } cases[] = {
        { "", "", 1.0, 1.0 },         // nothing set: 100 %
        { "96", "", 1.0, 1.0 },       // 96 dpi is 100 %
        { "120", "", 1.0, 1.25 },     // 120 / 96 = 1.25
        { "144", "", 1.0, 1.5 },      // 144 / 96 = 1.5
        { "168", "", 1.0, 1.75 },     // 168 / 96 = 1.75
        { "192", "", 1.0, 2.0 },      // 192 / 96 = 2
        { "110", "", 1.0, 1.25 },     // 1.146: nearer 1.25 than 1
        { "288", "", 1.0, 2.0 },      // 3: no more than 200 %
        { "72", "", 1.0, 1.0 },       // 0.75: no less than 100 %
        { "96", "2", 1.0, 2.0 },      // GDK_SCALE=2
        { "192", "2", 2.0, 2.0 },     // all three say 2: not 4
        { "", "", 2.0, 2.0 },         // JUCE's display scale alone
        { "abc", "x", 1.0, 1.0 },     // texts that are no numbers count as nothing
        { "-144", "0", 1.0, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (windowScale::desktopFactor (c.dpi, c.gdk, c.display), c.expected)
            << c.dpi << " | " << c.gdk << " | " << c.display;

    EXPECT_EQ (windowScale::xftDpiIn ("Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n"), "144");
    EXPECT_EQ (windowScale::xftDpiIn ("Xft.antialias:\t1\n"), "");
    EXPECT_EQ (windowScale::percentText (1.75), "175 %");
}

TEST (WindowScaleRules, TheChoiceIsRememberedAndTheCommandLineWinsForItsRun)
{
    const auto file = juce::File::createTempFile ("scale.settings");
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile settings (file, options);
        WindowScale scale (std::nullopt, &settings, 1.5);
        EXPECT_EQ (scale.factor(), 1.5); // the desktop's
        EXPECT_FALSE (scale.chosen().has_value());
        int changes = 0;
        scale.changed = [&] { ++changes; };
        scale.choose (1.25);
        EXPECT_EQ (scale.factor(), 1.25);
        EXPECT_EQ (changes, 1);
    }
    {
        juce::PropertiesFile settings (file, options);
        EXPECT_EQ (settings.getValue (windowScale::settingsKey), "1.25");
        EXPECT_EQ (WindowScale (std::nullopt, &settings, 2.0).factor(), 1.25); // remembered, over the desktop's
        WindowScale fromCommandLine (2.0, &settings, 1.0);
        EXPECT_EQ (fromCommandLine.factor(), 2.0); // for this run
        EXPECT_EQ (settings.getValue (windowScale::settingsKey), "1.25"); // and not kept
        fromCommandLine.choose (std::nullopt); // "As the desktop" from the menu
        EXPECT_EQ (fromCommandLine.factor(), 1.0);
        EXPECT_EQ (settings.getValue (windowScale::settingsKey), "auto");
        settings.setValue (windowScale::settingsKey, "7"); // a kept text that is no offered factor
        EXPECT_EQ (WindowScale (std::nullopt, &settings, 1.75).factor(), 1.75);
    }
    EXPECT_EQ (WindowScale (std::nullopt, nullptr, 1.5).factor(), 1.5); // no settings file
    file.deleteFile();
}

TEST (WindowScaleRules, TheViewMenuTicksTheScaleInUseAndChoosesOne)
{
    WindowScale scale (std::nullopt, nullptr, 1.5);
    ViewMenu view (scale);
    const auto ticked = [&] {
        juce::StringArray names;
        const auto menu = view.menu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked)
                names.add (it.getItem().text);
        return names;
    };
    EXPECT_EQ (ticked(), juce::StringArray ("As the desktop (150 %)"));
    view.picked (ViewMenu::firstScaleItem + 4);
    EXPECT_EQ (scale.factor(), 2.0);
    EXPECT_EQ (ticked(), juce::StringArray ("200 %"));
    view.picked (ViewMenu::desktopItem);
    EXPECT_EQ (scale.factor(), 1.5);
    view.picked (999); // no such entry: nothing changes
    EXPECT_EQ (scale.factor(), 1.5);
    // A scale from the command line is the one ticked.
    WindowScale given (1.75, nullptr, 1.0);
    ViewMenu other (given);
    int found = 0;
    const auto menu = other.menu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            found += it.getItem().text == "175 %" ? 1 : 100;
    EXPECT_EQ (found, 1);
}

TEST (CommandLineReading, OptionsInOrderAndWrongCalls)
{
    const auto read = [] (const char* line) { return readCommandLine (juce::StringArray::fromTokens (line, true)); };
    EXPECT_EQ (read ("--scale 1.5").scale.value_or (0.0), 1.5);
    EXPECT_EQ (read ("--scale=2").scale.value_or (0.0), 2.0);
    EXPECT_TRUE (read ("").error.isEmpty());
    EXPECT_FALSE (read ("").scale.has_value());
    EXPECT_TRUE (read ("--version --bogus").version); // read in order: the version first
    EXPECT_TRUE (read ("--version --bogus").error.isEmpty());
    const struct { const char* line; const char* error; } wrong[] = {
        { "--scale", "--scale needs a factor" },
        { "--scale abc", "not 'abc'" },
        { "--scale 7", "not '7'" },
        { "--scale=", "not ''" },
        { "--scale 1.5 --bogus", "unknown option '--bogus'" },
        { "file.tzv", "unexpected argument 'file.tzv'" },
    };
    for (const auto& w : wrong)
        EXPECT_TRUE (read (w.line).error.contains (w.error)) << w.line << ": " << read (w.line).error;
}

//==============================================================================
namespace
{
// The program with a virtual amplifier, its surface on the desktop so that
// keys reach it as they would from the keyboard.
struct KeysFixture : ::testing::Test
{
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display";
        ASSERT_TRUE (pumpUntil ([&] { return setupPage != nullptr && ! setupPage->isOffline(); }, 5000));
        settle();
        auto& surface = *program.surface;
        surface.addToDesktop (0);
        surface.setVisible (true);
        surface.toFront (true);
        pumpMessages (50);
        peer = surface.getPeer();
        ASSERT_NE (peer, nullptr);
    }
    void TearDown() override
    {
        if (program.surface->isOnDesktop())
            program.surface->removeFromDesktop();
    }
    void settle()
    {
        ASSERT_TRUE (pumpUntil ([&] { return oscSession->queuedCount() == 0 && ! history().gestureOpen(); }, 5000));
        pumpMessages (50);
    }
    void press (const juce::KeyPress& key)
    {
        peer->handleKeyPress (key);
        pumpMessages (10);
    }
    void showPage (int index)
    {
        program.surface->pageTabs->setCurrentTabIndex (index);
        program.surface->createComponentSnapshot (program.surface->getLocalBounds(), true, 1.0f); // paints, as on screen
        pumpMessages (20);
    }
    EditHistory& history() { return program.surface->editControls->history(); }
    Cpeq& peqBand (int c, int b) { return *rootNode->channels[c]->peq->bands[b]; }
    // What the amplifier holds on one line of its state.
    juce::String held (const char* address) { return linesOf (program.amp->stateLines(), address)[0]; }
    static juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }

    ScriptedDialogs dialogs;
    ProgramHarness program { std::make_shared<VirtualAmplifier> (1, "STAGE") };
    juce::ComponentPeer* peer = nullptr;
};

// 20 Hz * 1000^(step / 600): the frequency grid's steps.
double gridHz (int step)
{
    return 20.0 * std::pow (1000.0, step / 600.0);
}
// The step whose frequency is nearest to hz on that grid, from its definition.
int nearestGridStep (double hz)
{
    return (int) std::lround (600.0 * std::log10 (hz / 20.0) / 3.0);
}
} // namespace

TEST_F (KeysFixture, AFocusedParametricHandleTakesTheKeysAndTheRunIsOneUndoStepOnDisplay)
{
    showPage (3);
    Cpeq& band = peqBand (0, 1); // band 2: PEQ 100 Hz, 0 dB, Q 1 in the built-in settings
    const int step0 = band.freq->getStep();
    const int q0 = band.qual->getStep();
    const float gain0 = band.gain->getValue();
    ASSERT_NE (band.type->getStep(), 0);
    const juce::String before = held ("/channel/1/peq/2");

    filter_drag& handle = *peqPage->graph().handle (1);
    ASSERT_TRUE (handle.getWantsKeyboardFocus());
    handle.grabKeyboardFocus();
    pumpMessages (10);
    ASSERT_TRUE (handle.hasKeyboardFocus (false));
    EXPECT_EQ (peqPage->graph().selectedBand(), 1); // the focused band is the selected one

    press (key (juce::KeyPress::upKey));
    press (key (juce::KeyPress::upKey));
    press (key (juce::KeyPress::rightKey));
    press (key (juce::KeyPress::pageUpKey));
    EXPECT_FLOAT_EQ (band.gain->getValue(), gain0 + 1.0f);
    // 1/24 octave up: the grid step nearest to f * 2^(1/24).
    EXPECT_EQ (band.freq->getStep(), nearestGridStep (gridHz (step0) * std::pow (2.0, 1.0 / 24.0)));
    EXPECT_EQ (band.qual->getStep(), q0 + 1);
    settle();
    // The amplifier holds what the tree holds, and the page shows it.
    EXPECT_EQ (held ("/channel/1/peq/2"), linesOf (presetDataLines (*rootNode).joinIntoString ("\n"), "/channel/1/peq/2")[0]);
    EXPECT_NE (held ("/channel/1/peq/2"), before);
    EXPECT_DOUBLE_EQ (peqPage->channelTab (0).gainKnob (1)->getValue(), gain0 + 1.0);

    // The keys came less than half a second apart: one step.
    EXPECT_EQ (history().stepsToUndo(), 1);
    press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    settle();
    EXPECT_EQ (band.freq->getStep(), step0);
    EXPECT_EQ (band.qual->getStep(), q0);
    EXPECT_FLOAT_EQ (band.gain->getValue(), gain0);
    EXPECT_EQ (held ("/channel/1/peq/2"), before);
    EXPECT_TRUE (handle.hasKeyboardFocus (false)); // Ctrl+Z went past the handle to the window
}

TEST_F (KeysFixture, ParametricHandleKeysFollowTheirRulesOnDisplay)
{
    showPage (3);
    Cpeq& band = peqBand (0, 4); // band 5: PEQ 1000 Hz
    filter_drag& handle = *peqPage->graph().handle (4);
    handle.grabKeyboardFocus();
    pumpMessages (10);
    // Off the grid's steps (as "1k" is): the keys start from the frequency itself.
    const double hz0 = band.freq->getValue();

    // 24 presses of Right: one octave, landing on the step nearest 2 f (not 24 rounded moves).
    for (int i = 0; i < 24; ++i)
        press (key (juce::KeyPress::rightKey));
    EXPECT_EQ (band.freq->getStep(), nearestGridStep (2.0 * hz0));
    // Shift+Left: 1/3 octave down from there.
    press (key (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (band.freq->getStep(), nearestGridStep (2.0 * hz0 * std::pow (2.0, -1.0 / 3.0)));
    // Down lowers the gain 0.5 dB; Page Down the Q one step.
    const float gain = band.gain->getValue();
    const int q = band.qual->getStep();
    press (key (juce::KeyPress::downKey));
    press (key (juce::KeyPress::pageDownKey));
    EXPECT_FLOAT_EQ (band.gain->getValue(), gain - 0.5f);
    EXPECT_EQ (band.qual->getStep(), q - 1);

    // Return: the band's frequency field takes the focus.
    press (key (juce::KeyPress::returnKey));
    EXPECT_TRUE (peqPage->channelTab (0).frequencyField (4)->hasKeyboardFocus (false));

    // Delete: the band is OFF, its enable button up; the gain keys then do nothing.
    handle.grabKeyboardFocus();
    pumpMessages (10);
    press (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (band.type->getStep(), 0);
    EXPECT_FALSE (peqPage->channelTab (0).enableButton (4)->getToggleState());
    const float offGain = band.gain->getValue();
    press (key (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (band.gain->getValue(), offGain);
    settle();
    EXPECT_TRUE (held ("/channel/1/peq/5").contains (" OFF "));

    // At the top of the range the frequency stays at 20 kHz and one Left comes back down at once.
    band.freq->setStep (600);
    for (int i = 0; i < 3; ++i)
        press (key (juce::KeyPress::rightKey));
    EXPECT_EQ (band.freq->getStep(), 600);
    press (key (juce::KeyPress::leftKey));
    EXPECT_EQ (band.freq->getStep(), nearestGridStep (20000.0 * std::pow (2.0, -1.0 / 24.0)));
}

TEST_F (KeysFixture, CrossoverAndDynamicHandlesOnDisplay)
{
    showPage (2);
    Cxover& filter = *xoverPage->filterNode (1); // channel A's low-pass, OFF in the built-in settings
    filter.type->setStep (2);
    filter.valuesArrived();
    pumpMessages (10);
    const int type0 = filter.type->getStep();
    filter_drag& handle = *xoverPage->graph().handle (1);
    handle.grabKeyboardFocus();
    pumpMessages (10);
    press (key (juce::KeyPress::upKey)); // the slope keyword up
    EXPECT_EQ (filter.type->getStep(), type0 + 1);
    const int step0 = filter.freq->getStep();
    press (key (juce::KeyPress::leftKey));
    EXPECT_EQ (filter.freq->getStep(), nearestGridStep (gridHz (step0) * std::pow (2.0, -1.0 / 24.0)));
    press (key (juce::KeyPress::deleteKey)); // the filter OFF, which the wheel never does
    EXPECT_EQ (filter.type->getStep(), 0);
    press (key (juce::KeyPress::returnKey));
    EXPECT_TRUE (xoverPage->frequencyField (1)->hasKeyboardFocus (false));
    settle();
    EXPECT_TRUE (held ("/channel/1/xover/lp").contains (" OFF ")) << held ("/channel/1/xover/lp");

    showPage (4);
    Cdeq& deqBand = *rootNode->channels[0]->deq->bands[0];
    deqBand.filt->type->setStep (1);
    filter_drag& deqHandle = *deqPage->bandGraph (0).handle (0);
    deqHandle.grabKeyboardFocus();
    pumpMessages (10);
    const float mgain = deqBand.comp->mgain->getValue();
    press (key (juce::KeyPress::upKey));
    EXPECT_FLOAT_EQ (deqBand.comp->mgain->getValue(), mgain + 0.5f);
}

TEST_F (KeysFixture, TabReachesTheHandlesAfterThePagesOtherControlsOnDisplay)
{
    showPage (3);
    GraphFocusOrder order;
    const auto all = order.getAllComponents (peqPage);
    ASSERT_FALSE (all.empty());
    std::vector<filter_drag*> handles;
    size_t firstHandle = all.size();
    for (size_t i = 0; i < all.size(); ++i)
        if (auto* h = dynamic_cast<filter_drag*> (all[i]))
        {
            firstHandle = std::min (firstHandle, i);
            handles.push_back (h);
        }
    ASSERT_EQ (handles.size(), 8u);
    EXPECT_EQ (firstHandle, all.size() - 8); // all at the end, 1 to 8
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ (handles[(size_t) b]->filterIndex(), b);
    // Channel A's band fields come first on the page, in their own order.
    EXPECT_NE (std::find (all.begin(), all.end(), peqPage->channelTab (0).frequencyField (0)), all.end());

    // Tab from the last control before the handles reaches handle 1; Shift+Tab goes back.
    all[firstHandle - 1]->grabKeyboardFocus();
    pumpMessages (10);
    press (key (juce::KeyPress::tabKey));
    EXPECT_TRUE (peqPage->graph().handle (0)->hasKeyboardFocus (false));
    press (key (juce::KeyPress::tabKey));
    EXPECT_TRUE (peqPage->graph().handle (1)->hasKeyboardFocus (false));
    press (key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (peqPage->graph().handle (0)->hasKeyboardFocus (false));

    // In STEREO the crossover graph shows two handles: only those are reached.
    showPage (2);
    xoverPage->graph().setNumHandles (2);
    int crossoverHandles = 0;
    for (auto* c : order.getAllComponents (xoverPage))
        crossoverHandles += dynamic_cast<filter_drag*> (c) != nullptr ? 1 : 0;
    EXPECT_EQ (crossoverHandles, 2);
    xoverPage->graph().setNumHandles (4);
}

TEST_F (KeysFixture, PageKeysChooseAndCycleThePagesOnDisplay)
{
    auto& tabs = *program.surface->pageTabs;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    for (int page = 4; page >= 0; --page)
    {
        press (juce::KeyPress ('1' + page, ctrl, 0));
        EXPECT_EQ (tabs.getCurrentTabIndex(), page);
        // The page's first control has the focus.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused != nullptr && tabs.getCurrentContentComponent()->isParentOf (focused)) << page;
    }
    press (key (juce::KeyPress::tabKey, ctrl));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);
    press (key (juce::KeyPress::tabKey, ctrl | juce::ModifierKeys::shiftModifier));
    press (key (juce::KeyPress::tabKey, ctrl | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 4); // round from the first to the last
    press (key (juce::KeyPress::tabKey, ctrl));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
    press (juce::KeyPress ('9', ctrl, 0)); // no ninth page
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);

    // With nothing focused, Tab enters the shown page at its first control.
    juce::Component::unfocusAllComponents();
    press (key (juce::KeyPress::tabKey));
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (focused != nullptr && tabs.getCurrentContentComponent()->isParentOf (focused));
}

//==============================================================================
// Each picture of the description draws at its size as its PNG file does, and
// at twice the scale into twice the pixels (drawn anew, not stretched).
TEST (ArtworkPictures, EachPictureDrawsAsItsFileAndAtTwiceTheScale)
{
    const juce::File description (juce::String (TZV_SOURCE_DIR) + "/resources/artwork.json");
    const auto images = juce::JSON::parse (description.loadFileAsString())["images"];
    ASSERT_GT (images.size(), 30);
    for (int i = 0; i < images.size(); ++i)
    {
        const auto name = images[i]["file"].toString();
        const int w = images[i]["width"], h = images[i]["height"];
        Artwork picture (name.toRawUTF8());
        ASSERT_TRUE (picture.isValid()) << name;
        EXPECT_EQ (picture.getWidth(), w) << name;
        EXPECT_EQ (picture.getHeight(), h) << name;
        const auto once = picture.render (1.0f), twice = picture.render (2.0f);
        EXPECT_EQ (twice.getBounds(), juce::Rectangle<int> (0, 0, 2 * w, 2 * h)) << name;
        if (! name.endsWith (".png"))
            continue; // the GIF files keep fewer colours
        const auto file = embeddedImage (name.toRawUTF8());
        // Alike but for the rounding of half-covered pixels through the file's
        // straight (not premultiplied) alpha.
        const auto alike = [] (juce::Colour a, juce::Colour b) {
            return std::abs (a.getAlpha() - b.getAlpha()) <= 8
                   && (a.getAlpha() < 16 || (std::abs (a.getRed() - b.getRed()) <= 8 && std::abs (a.getGreen() - b.getGreen()) <= 8
                                             && std::abs (a.getBlue() - b.getBlue()) <= 8));
        };
        int same = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                same += alike (once.getPixelAt (x, y), file.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_GT (same, w * h * 97 / 100) << name;
    }
    EXPECT_FALSE (Artwork ("no_such_picture.png").isValid());
}
