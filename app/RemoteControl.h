// The main control surface: the five pages in tabs, the status strip with
// model badge, meters, lamps and logo; owns the look and the OSC session.
#pragma once

#include "app/ClickFocus.h"
#include "app/EditControls.h"
#include "ui/Artwork.h"
#include "ui/LookAndFeel.h"
#include "app/MemoryButtons.h"
#include "app/PageKeys.h"
#include "app/ViewMenu.h"
#include "link/OscCom.h"
#include "measure/SpeakerMeasurements.h"
#include "display/DisplayState.h"
#include "model/AmpModes.h"
#include "model/EditHistory.h"
#include "pages/PageContext.h"
#include "widgets/Meters.h"

#include <juce_gui_basics/juce_gui_basics.h>

class presetDocument;

class RemoteControl : public juce::Component, public MeterListener, public juce::FileDragAndDropTarget
{
public:
    // Shows and edits the tree, which outlives the surface. With no platform
    // the device is the one TZV_DEVICE names (with several amplifiers on USB
    // the session starts once the user has picked one).
    RemoteControl (juce::DocumentWindow* owner, Croot& tree, std::unique_ptr<HidPlatform> platform = nullptr);
    ~RemoteControl() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The surface's size, in the window's logical pixels at every scale.
    static constexpr int surfaceWidth = 912, surfaceHeight = 516;

    // The preset document: the Setup page opens and saves files through it,
    // and the edit history follows the files it reads and writes.
    void useDocument (presetDocument& document);

    // A preset file dropped anywhere on the window opens, after the question
    // about unsaved changes.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void setMeters (float inA, float inB, float outA, float outB) override;
    void setLeds (bool clipA, bool clipB, bool limitA, bool limitB) override;
    void setDevice (int index);
    // The window title: the device, then while the settings differ from
    // their reference the reference's file name (if any) and a mark.
    void updateTitle();

    // Starts the session with the device it talks to.
    void startSession (std::unique_ptr<HidPlatform> platform);

    juce::DocumentWindow* ownerWindow;
    Croot& tree;
    // The mode the pages show, and the history of the edits (before the pages).
    AmpModes modes { tree };
    std::unique_ptr<EditHistory> history;
    // The speaker's measurements the graphs show (the recent files kept with the settings).
    SpeakerMeasurements measurements;
    std::unique_ptr<PageContext> pageContext;
    int deviceIndex = 3;
    Artwork modelBadges[3] { Artwork ("badge_TZV1000.png"), Artwork ("badge_TZV2000.png"), Artwork ("badge_TZV3000.png") };
    Artwork seriesLogo { "logo_series.png" };
    juce::OwnedArray<juce::LookAndFeel> lookAndFeels;
    // What the pages draw; it outlives them.
    EqDisplayState eqDisplay;
    std::unique_ptr<juce::TabbedComponent> pageTabs;
    std::unique_ptr<Cscale> meterScale;
    juce::OwnedArray<led_meter> meters;
    juce::OwnedArray<led_clip> leds;
    juce::OwnedArray<juce::Label> labels;
    juce::Path frameOutline;
    std::unique_ptr<osc::OscCom> session;
    std::unique_ptr<MemoryButtons> memoryButtons; // settings memories A and B
    std::unique_ptr<EditControls> editControls;
    // Shows the tooltips of every control in the window.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // A click into a field gives it the keyboard focus.
    std::unique_ptr<ClickFocus> clickFocus;
    // Ctrl+1..5 and Ctrl+Tab choose the pages.
    std::unique_ptr<PageKeys> pageKeys;
    // The View menu with the window's scale (the window shows it).
    std::unique_ptr<ViewMenu> viewMenu;
    void showViewMenu (WindowScale& scale);
};

extern RemoteControl* mainSurface;
