// Text from bytes that come from outside (files, the amplifier, the command
// line): UTF-8 where it is valid UTF-8, otherwise Latin-1, ending at a NUL.
// JUCE strings must never hold malformed UTF-8.
#pragma once

#include <juce_core/juce_core.h>

juce::String textFromBytes (const void* data, size_t size);
juce::String textFromBytes (const char* nulTerminated);
