// tzvctl serve: the amplifier as a service (HTTP API, remote page, bridge).
#pragma once

#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Runs until SIGINT or SIGTERM; the exit status (2 for a wrong call).
// `device` is the one amplifier to serve when no --device was given (and
// not --all); `deviceTexts` are the --device values, each one amplifier.
int serveCommand (const juce::StringArray& args, const DeviceChoice& device, const std::vector<std::string>& deviceTexts);
