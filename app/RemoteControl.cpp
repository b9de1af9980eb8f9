#include "app/RemoteControl.h"

RemoteControl::RemoteControl (juce::DocumentWindow* owner) : ownerWindow (owner)
{
    setName ("RQseries");
    setSize (912, 516);
}

RemoteControl::~RemoteControl() = default;

void RemoteControl::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void RemoteControl::resized() {}
