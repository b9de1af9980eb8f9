// tzvctl's commands on measured speakers.
#pragma once

#include "link/HidPlatform.h"

#include <juce_core/juce_core.h>

// predict SETTINGS --measure A=FILE[@THROUGH] [--measure B=...] [--hz LIST | --points N] [--smooth N]
int predict (const juce::StringArray& args);
// align SETTINGS --measure A=... --measure B=... [--into OUT.tzv | --device DEVICE]
int align (const juce::StringArray& args, bool deviceGiven, const DeviceChoice& choice);
