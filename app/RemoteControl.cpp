#include "app/RemoteControl.h"
#include "link/MeterLevel.h"
#include "app/ProgramDialogs.h"
#include "ui/Images.h"
#include "model/Nodes.h"
#include "app/ProgramGlobals.h"
#include "app/PresetDocument.h"
#include "pages/SetupPage.h"

#include <cmath>
#include <cstring>

RemoteControl* mainSurface = nullptr;

namespace
{
const char* const deviceTitles[] = { "[Device: TZV1000]", "[Device: TZV2000]", "[Device: TZV3000]", "[not connected!]" };

// Makes the device TZV_DEVICE names (and tells its USB serial, when known);
// with several amplifiers on USB and none named, once the user has picked one.
void platformFromEnvironment (std::function<void (std::unique_ptr<HidPlatform>, const juce::String& serial)> made)
{
    DeviceChoice choice;
    std::string error;
    if (! deviceChoiceFromEnvironment (choice, error))
        choice = {}; // the application checks TZV_DEVICE before it gets here
    settleUsbChoice (
        choice,
        [] (const std::vector<std::string>& amplifiers, std::function<void (int)> picked) {
            juce::StringArray items;
            for (const auto& a : amplifiers)
                items.add (a);
            dialogs().chooseOne (DialogIcon::question, "Several amplifiers found",
                                 "Which amplifier should TZV Controller connect to?", items, "Connect",
                                 std::move (picked));
        },
        [made = std::move (made)] (const DeviceChoice& settled) { made (createPlatform (settled), usbSerialOf (settled)); });
}

// JUCE's tooltip window takes the scale of the component under the pointer
// divided by the global scale factor, which is the window's scale: drawn at
// 100 % whatever the window's. Nothing in the window has a transform of its
// own, so tooltips take the global factor like every other window.
class ScaledTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;
    float getDesktopScaleFactor() const override { return juce::Desktop::getInstance().getGlobalScaleFactor(); }
};

bool isChannelB (const Cnode& node)
{
    return std::strncmp (node.getAddress(), "/channel/2/", 11) == 0;
}
} // namespace

RemoteControl::RemoteControl (juce::DocumentWindow* owner, Croot& shownTree, std::unique_ptr<HidPlatform> platform)
    : ownerWindow (owner), tree (shownTree)
{
    setName ("RQseries");
    mainSurface = this;

    // Channel B is read again from the amplifier when a link ends.
    modes.readAgain = [this] (Cnode& node) {
        if (session != nullptr && session->isActive())
            session->pullState (node);
    };
    EditHistory::Hooks hooks;
    hooks.pointerDown = [] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); };
    // A restored node goes out as an edit would. While the channels are
    // linked (STEREO) channel B's nodes mirror channel A in the tree only;
    // the pages never send them, and neither does this.
    hooks.send = [this] (Cnode& node) {
        if (session == nullptr || ! session->isActive())
            return;
        if (isChannelB (node) && channelsLinked (modes.stored()))
            return;
        node.sendToDevice (node.getAddress());
    };
    // The question before a step that changes the amplifier mode is undone or redone.
    hooks.confirmMode = [] (int, std::function<void (bool)> answer) {
        CConfigPage::askModeChange (dialogs(), std::move (answer));
    };
    // The pages follow a restored amplifier mode as they do when the mode arrives.
    hooks.modeRestored = [this] (int) { modes.showStored(); };
    history = std::make_unique<EditHistory> (tree, std::move (hooks));
    if (auto* settings = appSettings().properties.get())
    {
        measurements.setRecentFiles (juce::StringArray::fromLines (settings->getValue ("recentMeasurements")));
        measurements.recentChanged = [this] {
            if (auto* props = appSettings().properties.get())
            {
                props->setValue ("recentMeasurements", measurements.recentFiles().joinIntoString ("\n"));
                props->saveIfNeeded();
            }
        };
    }
    pageContext = std::make_unique<PageContext> (PageContext { tree, *history, modes, dialogs(), measurements });

    auto* laf = new DefaultLookAndFeel();
    lookAndFeels.add (laf);
    applyColourScheme (*laf);
    juce::LookAndFeel::setDefaultLookAndFeel (laf);
    tooltipWindow = std::make_unique<ScaledTooltipWindow> (nullptr, 700);
    clickFocus = std::make_unique<ClickFocus> (*this);

    const struct { const char* name; const char* text; bool bold; float size; } labelSpecs[] = {
        { "clip", "Clip", true, 14.0f }, { "limit", "Limit", true, 14.0f },
        { "AB1", "A   B", true, 15.0f }, { "AB2", "A   B", true, 15.0f },
        { "in", "INPUT", true, 15.0f },  { "out", "OUTPUT", true, 15.0f },
        { "memory", "MEMORY", true, 15.0f },
    };
    const auto addLabel = [this] (const char* name, const char* text, bool bold, float size) {
        auto* l = labels.add (new juce::Label (name, text));
        l->setFont (arialFont (size, bold));
        l->setJustificationType (juce::Justification::centred);
        l->setEditable (false);
        l->setColour (juce::Label::textColourId, juce::Colour (tzvColours::greyText));
        addAndMakeVisible (l);
    };
    for (const auto& s : labelSpecs)
        addLabel (s.name, s.text, s.bold, s.size);

    pageTabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    pageTabs->setTabBarDepth (30);
    const juce::Colour tabColour (tzvColours::outlineGrey);
    setupPage = new CSetupPage (*pageContext, [this] (int model) { setDevice (model); });
    pageTabs->addTab ("  Setup  ", tabColour, setupPage, true);
    configPage = new CConfigPage (*pageContext, eqDisplay);
    pageTabs->addTab ("  Configuration  ", tabColour, configPage, true);
    xoverPage = new CXoverPage (*pageContext, eqDisplay);
    pageTabs->addTab ("  Filter/Crossover  ", tabColour, xoverPage, true);
    peqPage = new CPeqPage (*pageContext, eqDisplay);
    pageTabs->addTab ("  Parametric EQ  ", tabColour, peqPage, true);
    deqPage = new CDeqPage (*pageContext, eqDisplay);
    pageTabs->addTab ("  Dynamic EQ  ", tabColour, deqPage, true);
    pageTabs->setCurrentTabIndex (0);
    addAndMakeVisible (*pageTabs);

    addLabel ("version", "V1.0", false, 15.0f);


    setSize (surfaceWidth, surfaceHeight);

    editControls = std::make_unique<EditControls> (*this, owner, *history, dialogPrompts());
    editControls->titleChanged = [this] { updateTitle(); };
    // While the amplifier is backed up or restored nothing else changes it:
    // the other pages, the memories and undo rest.
    setupPage->transferRunning = [this] (bool running) {
        pageTabs->getTabbedButtonBar().setEnabled (! running);
        memoryButtons->setEnabled (! running);
        editControls->setBlocked (running);
    };
    setupPage->askBeforeOpening = [this] (std::function<void()> open) {
        editControls->askBeforeLosingChanges ("opening another file", std::move (open));
    };
    resized(); // places the undo and redo buttons

    if (platform != nullptr)
        startSession (std::move (platform));
    else
        platformFromEnvironment ([surface = juce::Component::SafePointer<RemoteControl> (this)] (auto made, const juce::String& serial) {
            if (surface == nullptr)
                return;
            ::setupPage->backupPanel().setSerial (serial);
            surface->startSession (std::move (made));
        });

    meterScale = std::make_unique<Cscale> (arialFont (14.0f, true));
    addAndMakeVisible (*meterScale);
    meterScale->setBounds (805, 96, 34, 150);
    const char* const meterNames[] = { "input meter A", "input meter B", "output meter A", "output meter B" };
    const char* const ledNames[] = { "input clip led A", "input clip led B", "output limit led A", "output limit led B" };
    const int xs[] = { 761, 781, 843, 863 };
    for (int i = 0; i < 4; ++i)
    {
        auto* m = meters.add (new led_meter (meterNames[i]));
        m->setRange (-60.0f, 0.0f);
        addAndMakeVisible (m);
        m->setBounds (xs[i], 100, 18, 147);
    }
    for (int i = 0; i < 4; ++i)
    {
        auto* l = leds.add (new led_clip (ledNames[i]));
        addAndMakeVisible (l);
        l->setBounds (xs[i], 87, 18, 4);
    }

    pageKeys = std::make_unique<PageKeys> (*pageTabs, *this, owner);

    memoryButtons = std::make_unique<MemoryButtons> (*pageContext);
    addAndMakeVisible (*memoryButtons);
    memoryButtons->setBounds (790, 310, 64, 22);

    setDevice (3);
}

void RemoteControl::showViewMenu (WindowScale& scale)
{
    viewMenu = std::make_unique<ViewMenu> (scale);
    addAndMakeVisible (*viewMenu);
    viewMenu->setBounds (748, 39, 52, 18);
}

void RemoteControl::startSession (std::unique_ptr<HidPlatform> platform)
{
    session = std::make_unique<osc::OscCom> (tree, std::move (platform));
    oscSession = session.get();
    // The edit controls ask about unsaved changes before the connection
    // question, and start the history afresh with each new connection.
    session->setPrompts (editControls.get());
    session->addListener (setupPage);
    session->addListener (editControls.get());
    setupPage->setSession (session.get());
    configPage->setSession (session.get());
    xoverPage->setSession (session.get());
    peqPage->setSession (session.get());
    deqPage->setSession (session.get());
    session->setMeterListener (this);
}

RemoteControl::~RemoteControl()
{
    // The focus leaves first: a focused page hidden while the tabs go would
    // hand it to a parent that is no longer on the screen.
    if (hasKeyboardFocus (true))
        juce::Component::unfocusAllComponents();
    tooltipWindow.reset();
    clickFocus.reset();
    pageKeys.reset();
    viewMenu.reset();
    // Pages first (the tabs own them), then the session and its transport.
    if (session != nullptr)
    {
        session->removeListener (setupPage);
        session->removeListener (editControls.get());
        session->setMeterListener (nullptr);
        session->setPrompts (nullptr);
    }
    memoryButtons.reset();
    pageTabs.reset();
    editControls.reset();
    setupPage = nullptr;
    configPage = nullptr;
    xoverPage = nullptr;
    peqPage = nullptr;
    deqPage = nullptr;
    if (oscSession == session.get())
        oscSession = nullptr;
    session.reset();
    meters.clear();
    leds.clear();
    meterScale.reset();
    labels.clear();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    if (mainSurface == this)
        mainSurface = nullptr;
}

void RemoteControl::resized()
{
    if (pageTabs != nullptr)
        pageTabs->setBounds (8, 8, 720, 500);
    if (editControls != nullptr)
    {
        // Beside the tabs, at the right end of the tab bar.
        editControls->undoButton().setBounds (664, 12, 28, 22);
        editControls->redoButton().setBounds (696, 12, 28, 22);
    }

    const struct { const char* name; int x, y, w, h; } bounds[] = {
        { "version", 860, 40, 46, 16 }, { "clip", 760, 64, 40, 20 }, { "limit", 842, 64, 40, 20 },
        { "AB1", 751, 248, 60, 20 },    { "AB2", 834, 248, 60, 20 }, { "in", 750, 270, 60, 20 },
        { "out", 832, 270, 60, 20 },    { "memory", 762, 334, 120, 20 },
    };
    for (const auto& b : bounds)
        for (auto* l : labels)
            if (l->getName() == b.name)
                l->setBounds (b.x, b.y, b.w, b.h);

    frameOutline.clear();
    frameOutline.startNewSubPath (12, 4);
    frameOutline.lineTo (724, 4);
    frameOutline.cubicTo (728, 4, 732, 9, 732, 15);
    frameOutline.lineTo (732, 500);
    frameOutline.cubicTo (732, 507, 728, 512, 724, 512);
    frameOutline.lineTo (12, 512);
    frameOutline.cubicTo (8, 512, 4, 507, 4, 500);
    frameOutline.lineTo (4, 15);
    frameOutline.cubicTo (4, 9, 8, 4, 12, 4);
    frameOutline.closeSubPath();
}

void RemoteControl::paint (juce::Graphics& g)
{
    const juce::Colour grey (tzvColours::surfaceGrey);
    g.fillAll (juce::Colours::black);
    g.setColour (grey);
    g.fillRoundedRectangle (735, 4, 174, 508, 10);
    g.setColour (juce::Colours::black);
    g.fillRect (740, 37, 164, 470);
    g.setColour (grey);
    g.fillPath (frameOutline);
    g.fillRoundedRectangle (750, 60, 144, 210, 5);
    g.setColour (juce::Colours::black);
    for (auto r : { juce::Rectangle<float> (758, 84, 44, 10), juce::Rectangle<float> (840, 84, 44, 10),
                    juce::Rectangle<float> (758, 96, 44, 152), juce::Rectangle<float> (840, 96, 44, 152) })
        g.fillRoundedRectangle (r, 3);
    if (deviceIndex < 3)
        modelBadges[deviceIndex].drawAt (g, 770, 11);
    seriesLogo.drawAt (g, 752, 480);
}

void RemoteControl::setMeters (float inA, float inB, float outA, float outB)
{
    const float values[] = { inA, inB, outA, outB };
    for (int i = 0; i < 4; ++i)
        meters[i]->setLevel ((float) meterLevelDb (values[i]));
}

void RemoteControl::setLeds (bool clipA, bool clipB, bool limitA, bool limitB)
{
    const bool states[] = { clipA, clipB, limitA, limitB };
    for (int i = 0; i < 4; ++i)
        leds[i]->setState (states[i]);
}

void RemoteControl::setDevice (int index)
{
    deviceIndex = juce::jlimit (0, 3, index);
    if (memoryButtons != nullptr && deviceIndex < 3 && session != nullptr)
        memoryButtons->amplifierConnected (*session);
    else if (memoryButtons != nullptr)
        memoryButtons->amplifierDisconnected();
    // A lost link, or the same amplifier back, keeps the limiters' meaning
    // and the chosen load; only another model changes them.
    if (configPage != nullptr && deviceIndex < 3 && deviceIndex != configPage->shownModel())
        configPage->setModel (deviceIndex);
    updateTitle();
    repaint();
}

void RemoteControl::useDocument (presetDocument& document)
{
    if (setupPage != nullptr)
        setupPage->setPresetFiles (&document);
    if (editControls != nullptr)
        editControls->followDocument (document);
}

bool RemoteControl::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension (".tzv");
}

void RemoteControl::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files) || editControls == nullptr || setupPage == nullptr)
        return;
    const juce::File file (files[0]);
    editControls->askBeforeLosingChanges ("opening another file",
                                          [page = juce::Component::SafePointer<CSetupPage> (setupPage), file] {
                                              if (page != nullptr)
                                                  page->openPresetFile (file);
                                          });
}

void RemoteControl::updateTitle()
{
    if (ownerWindow == nullptr)
        return;
    juce::String title = juce::String (" TZV Controller ") + deviceTitles[deviceIndex];
    if (editControls != nullptr)
    {
        if (const auto& name = editControls->history().referenceName(); name.isNotEmpty())
            title += " - " + name;
        if (editControls->hasUnsavedChanges())
            title += " *";
    }
    if (ownerWindow->getName() != title)
        ownerWindow->setName (title);
}
