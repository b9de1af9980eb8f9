// tzvctl backup and tzvctl restore.
#pragma once

#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

// backup DIR [--yes]: the arguments after the command.
int backupCommand (const juce::StringArray& args, const DeviceChoice& choice);
// restore DIR [--yes] [--presets-only | --live-only] [--other-model].
int restoreCommand (const juce::StringArray& args, const DeviceChoice& choice);
