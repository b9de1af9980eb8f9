// tzvctl serve: the amplifier as a service (HTTP API, remote page, bridge).
#pragma once

#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

// Runs until SIGINT or SIGTERM; the exit status (2 for a wrong call).
int serveCommand (const juce::StringArray& args, const DeviceChoice& device);
