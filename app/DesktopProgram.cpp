#include "app/DesktopProgram.h"
#include "app/ProgramGlobals.h"

DesktopProgram::DesktopProgram (juce::DocumentWindow* window, std::unique_ptr<HidPlatform> platform)
{
    root.buildAddresses();
    rootNode = &root;
    control = std::make_unique<RemoteControl> (window, root, std::move (platform));
    // The document brings the built-in settings, which the pages now show.
    doc = std::make_unique<presetDocument> (root);
    presetDoc = doc.get();
    // Both memories start with the built-in settings.
    control->memoryButtons->holdCurrentInBoth();
    control->useDocument (*doc);
}

DesktopProgram::~DesktopProgram()
{
    control.reset();
    if (presetDoc == doc.get())
        presetDoc = nullptr;
    doc.reset();
    if (rootNode == &root)
        rootNode = nullptr;
}
