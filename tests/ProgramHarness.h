// The desktop program around a virtual amplifier. Declare it after the
// test's ScriptedDialogs, which must outlive the surface.
#pragma once

#include "app/DesktopProgram.h"
#include "link/VirtualAmplifier.h"
#include "model/Nodes.h"
#include "app/PresetDocument.h"
#include "model/PresetText.h"

#include <memory>
#include <mutex>

// The lines of a state text that start with the prefix (an address).
inline juce::StringArray linesOf (const juce::String& lines, const char* prefix)
{
    juce::StringArray out;
    for (const auto& line : juce::StringArray::fromLines (lines))
        if (line.startsWith (prefix))
            out.add (line);
    return out;
}

// The program's own composition root around a virtual amplifier, in a
// window of its own.
struct ProgramHarness
{
    explicit ProgramHarness (std::shared_ptr<VirtualAmplifier> amplifier)
        : amp (std::move (amplifier)),
          window (std::make_unique<juce::DocumentWindow> ("w", juce::Colours::black, 0, false)),
          program (std::make_unique<DesktopProgram> (window.get(), createVirtualPlatform (amp))),
          surface (&program->surface()),
          doc (&program->document())
    {
    }

    // Takes the program down and starts it afresh with another amplifier.
    void restart (std::shared_ptr<VirtualAmplifier> amplifier)
    {
        program.reset();
        amp = std::move (amplifier);
        program = std::make_unique<DesktopProgram> (window.get(), createVirtualPlatform (amp));
        surface = &program->surface();
        doc = &program->document();
    }

    ~ProgramHarness()
    {
        program.reset();
        window.reset();
    }

    std::shared_ptr<VirtualAmplifier> amp;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<DesktopProgram> program;
    RemoteControl* surface;
    presetDocument* doc;
};

// The settings an amplifier takes, line by line (as preset lines), from the
// moment this is made until it goes.
class TakenLines
{
public:
    explicit TakenLines (const std::shared_ptr<VirtualAmplifier>& amplifier) : amp (amplifier)
    {
        amplifier->setSettingListener ([this] (const juce::String& line) {
            const std::lock_guard<std::mutex> hold (lock);
            lines.add (line);
        });
    }
    ~TakenLines()
    {
        if (auto a = amp.lock())
            a->setSettingListener (nullptr);
    }
    TakenLines (const TakenLines&) = delete;
    TakenLines& operator= (const TakenLines&) = delete;

    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return lines;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> hold (lock);
        lines.clear();
    }

private:
    std::weak_ptr<VirtualAmplifier> amp;
    std::mutex lock;
    juce::StringArray lines;
};
