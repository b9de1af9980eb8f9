// tzvctl's amplifiers on USB: the list, and picking one before a command
// talks to it.
#pragma once

#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

// tzvctl list: every amplifier on USB with its serial, product, bus path
// and whether this user may open it.
int listAmplifiersOnUsb();

// Before a command that talks to the amplifier on USB: checks that exactly
// one amplifier is meant and may be opened, and pins the choice to it.
// -1 to go on, or the exit status after the message was printed.
int pickAmplifierOnUsb (const juce::StringArray& args, bool deviceGiven, DeviceChoice& choice);

// The same for one choice of a device: with waits, an amplifier that is not
// there yet is no error (the caller waits for it).
int pickUsbAmplifier (DeviceChoice& choice, bool waits);
