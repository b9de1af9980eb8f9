// tzvctl's commands on measured speakers.
#pragma once

#include "link/HidPlatform.h"
#include "measure/PredictTable.h"

#include <juce_core/juce_core.h>

// Reads a measurement file named on the command line; the error names the
// file and its line.
juce::String readMeasurementFile (const juce::String& path, Measurement& out);

// Takes SETTINGS and the --measure options of a call; every other option
// goes to `rest` with its value, as pairs. The exit status when the call
// can't be read, else -1.
int takeMeasureCall (const juce::String& command, const juce::StringArray& args, PredictCall& call,
                     juce::String& settingsPath, juce::StringArray& rest);

// predict SETTINGS --measure A=FILE[@THROUGH] [--measure B=...] [--hz LIST | --points N] [--smooth N]
int predict (const juce::StringArray& args);
// align SETTINGS --measure A=... --measure B=... [--into OUT.tzv | --device DEVICE]
int align (const juce::StringArray& args, bool deviceGiven, const DeviceChoice& choice);
// plot SETTINGS [--measure ...] [--view magnitude|phase|delay] [--page xover|peq] [--channel A|B]
//      --out FILE.png|FILE.svg [--size WxH]
int plot (const juce::StringArray& args);
// eq fit MEASUREMENT --channel A|B [--settings FILE] [--through FILE.tzv] [--target flat|tilt:DB|FILE]
//        [--range LO-HI] [--bands N] [--max-boost DB] [--into OUT.tzv | --device DEVICE]
int eqFit (const juce::StringArray& args, bool deviceGiven, const DeviceChoice& choice);
