#include "app/MainWindow.h"
#include "app/CommandLine.h"
#include "app/WindowScale.h"
#include "app/ProgramDialogs.h"
#include "ui/Images.h"
#include "ui/LookAndFeel.h"
#include "app/DesktopProgram.h"
#include "app/WindowHints.h"
#include "app/XEventDrain.h"
#include "app/LayoutReport.h"
#include "link/HidPlatform.h"
#include "model/Nodes.h"
#include "app/PresetDocument.h"
#include "model/PresetText.h"

#include <cstdlib>
#include <unistd.h>
#include <iostream>

MainWindow::MainWindow (WindowScale& windowScale)
    : juce::DocumentWindow (" TZV Controller ", juce::Colour (0xff222222),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      scale (windowScale)
{
    setUsingNativeTitleBar (false);
    program = std::make_unique<DesktopProgram> (this);
    setContentNonOwned (&program->surface(), true);
    program->surface().showViewMenu (scale);
    // A scale chosen in the View menu: every window draws at it, and the
    // window manager learns the main window's new size.
    scale.changed = [this] {
        applyWindowScale (scale.factor());
        // The window kept its size on the screen and squeezed its content:
        // the content takes its size back and the window follows it.
        program->surface().setSize (RemoteControl::surfaceWidth, RemoteControl::surfaceHeight);
        keepSize();
    };

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                          ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                          : juce::Rectangle<int> (0, 0, 1024, 768);
    setTopLeftPosition (area.getX() + area.getWidth() / 2 - getWidth() / 2,
                        area.getY() + area.getHeight() / 2 - getHeight() / 2);
    // The icon the desktop shows for the window (task bar, window switcher).
    if (const auto icon = embeddedImage ("tzv-controller-128.png"); icon.isValid() && getPeer() != nullptr)
        getPeer()->setIcon (icon);
    setVisible (true);
    keepSize();
}

void MainWindow::keepSize()
{
    // JUCE's own hints may still wait in its connection's output when this
    // runs: they are set once more when the window has been still a moment.
    writeSizeHints();
    startTimer (250);
}

void MainWindow::timerCallback()
{
    stopTimer();
    writeSizeHints();
}

void MainWindow::writeSizeHints()
{
    // The window has one size, the size of its content; the window manager
    // is told so and offers no resizing (which would clip the content).
    auto* peer = getPeer();
    if (peer == nullptr || ! isOnDesktop())
        return;
    const auto scale = peer->getPlatformScaleFactor();
    const auto area = (peer->getBounds().toDouble() * scale).toNearestInt();
    setFixedSizeHints ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), area.getX(), area.getY(),
                       area.getWidth(), area.getHeight());
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    keepSize();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    keepSize();
}

MainWindow::~MainWindow()
{
    scale.changed = nullptr;
    clearContentComponent();
    program.reset();
}

void MainWindow::closeButtonPressed()
{
    // Unsaved changes: Save / Discard / Cancel first.
    if (program != nullptr && program->surface().editControls != nullptr)
        program->surface().editControls->askBeforeLosingChanges ("closing", [] { juce::JUCEApplicationBase::quit(); });
    else
        juce::JUCEApplicationBase::quit();
}

//==============================================================================
JUCEStartupApplication::~JUCEStartupApplication() = default;

const juce::String JUCEStartupApplication::getApplicationName() { return " TZV Controller "; }
const juce::String JUCEStartupApplication::getApplicationVersion() { return "V1.0"; }
// One instance on a display: JUCE's own lock would be one for the whole
// machine, so that two users (or two displays of one user) could not each
// run the program.
bool JUCEStartupApplication::moreThanOneInstanceAllowed() { return true; }

namespace
{
// The lock of one user's program on one display.
juce::String instanceLockName (const juce::String& display, unsigned int user)
{
    return "tzvController_" + juce::String (user) + "_"
           + juce::String (display).retainCharacters ("0123456789.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-")
           + "_" + juce::String::toHexString (display.hashCode());
}
} // namespace

void JUCEStartupApplication::initialise (const juce::String& commandLine)
{
    const char* display = std::getenv ("DISPLAY");
    instanceLock = std::make_unique<juce::InterProcessLock> (
        instanceLockName (display != nullptr ? display : "", (unsigned int) getuid()));
    if (! instanceLock->enter (0))
    {
        // Another instance runs on this display: this one ends at once.
        instanceLock.reset();
        quit();
        return;
    }

    // The command line was checked before JUCE started: only the scale is left.
    const auto line = readCommandLine (juce::StringArray::fromTokens (commandLine, true));
    const char* gdkScale = std::getenv ("GDK_SCALE");
    scale = std::make_unique<WindowScale> (
        line.scale, appSettings().properties.get(),
        windowScale::desktopFactor (windowScale::xftDpiIn (desktopResources()), gdkScale != nullptr ? gdkScale : "",
                                    juceDisplayScale()));
    applyWindowScale (scale->factor());
    // The display is open now (the scale asked it).
    eventDrain = std::make_unique<XEventDrain>();

    DeviceChoice choice;
    std::string error;
    if (! deviceChoiceFromEnvironment (choice, error))
    {
        std::cerr << "TZV Controller: TZV_DEVICE: " << error << std::endl;
        // The window (which brings the program's look) never opens: the box
        // borrows the look while it is open, and the program ends once it
        // is closed.
        auto look = std::make_unique<DefaultLookAndFeel>();
        applyColourScheme (*look);
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        errorLook = std::move (look);
        dialogs().showMessage (DialogIcon::warning, "TZV Controller", "TZV_DEVICE: " + juce::String (error), "Ok",
                               [] { quit(); });
        return;
    }
    mainWindow = std::make_unique<MainWindow> (*scale);
    // For the window tests: where the controls are.
    if (const char* layoutFile = std::getenv ("TZV_LAYOUT_FILE"); layoutFile != nullptr && *layoutFile != 0)
        layoutReport = std::make_unique<LayoutReport> (juce::File::getCurrentWorkingDirectory().getChildFile (layoutFile));
}

void JUCEStartupApplication::shutdown()
{
    layoutReport.reset();
    mainWindow.reset();
    eventDrain.reset();
    if (errorLook != nullptr)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        errorLook.reset();
    }
    instanceLock.reset();
}

void JUCEStartupApplication::anotherInstanceStarted (const juce::String&) {}
