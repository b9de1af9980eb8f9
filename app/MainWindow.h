#pragma once

#include "app/WindowScale.h"
#include "app/XEventDrain.h"
#include "app/LayoutReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DesktopProgram;

class MainWindow : public juce::DocumentWindow,
                   private juce::Timer
{
public:
    // Shows the View menu of the scale, which applies it.
    explicit MainWindow (WindowScale& scale);
    ~MainWindow() override;
    void closeButtonPressed() override;
    void moved() override;
    void resized() override;

private:
    // Tells the window manager the window's size is fixed (set again after
    // every move or size change, which makes JUCE write the hints afresh).
    void keepSize();
    void writeSizeHints();
    void timerCallback() override;

    WindowScale& scale;
    // The program the window shows.
    std::unique_ptr<DesktopProgram> program;
};

class JUCEStartupApplication : public juce::JUCEApplication
{
public:
    JUCEStartupApplication() = default;
    ~JUCEStartupApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

private:
    // Held while the program runs: one instance on a display.
    std::unique_ptr<juce::InterProcessLock> instanceLock;
    std::unique_ptr<WindowScale> scale;
    // Hands JUCE the window-system events Xlib read ahead (see XEventDrain.cpp).
    std::unique_ptr<XEventDrain> eventDrain;
    std::unique_ptr<MainWindow> mainWindow;
    // Where the controls are, for the window tests (TZV_LAYOUT_FILE).
    std::unique_ptr<LayoutReport> layoutReport;
    // The look the TZV_DEVICE error box borrows while the window is not there.
    std::unique_ptr<juce::LookAndFeel> errorLook;
};
