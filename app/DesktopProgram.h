// The desktop program for one amplifier, its composition root: the tree,
// the main control surface (pages, session, edit history) and the preset
// document, which the pages use and which is taken down after them. The
// window and the tests build this same object.
#pragma once

#include "app/PresetDocument.h"
#include "app/RemoteControl.h"
#include "model/Cnode.h"

#include <memory>

class DesktopProgram
{
public:
    // The surface's window (nullptr: none); with no platform the device is
    // the one TZV_DEVICE names.
    explicit DesktopProgram (juce::DocumentWindow* window, std::unique_ptr<HidPlatform> platform = nullptr);
    ~DesktopProgram();

    DesktopProgram (const DesktopProgram&) = delete;
    DesktopProgram& operator= (const DesktopProgram&) = delete;

    Croot& tree() noexcept { return root; }
    presetDocument& document() noexcept { return *doc; }
    RemoteControl& surface() noexcept { return *control; }

private:
    Croot root;
    std::unique_ptr<presetDocument> doc;
    std::unique_ptr<RemoteControl> control;
};
