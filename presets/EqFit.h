// Fitting a filter text onto one channel's eight parametric-EQ bands: the
// stored values are chosen jointly so that the channel's response (the
// page's display maths) deviates least from the file's, within what the
// band parameters can hold. Also the report of what was asked and stored.
#pragma once

#include "presets/FilterText.h"

class Croot;

// The file's response in dB at a frequency: its filters as the text format
// defines them (audio-EQ-cookbook biquads, shelves at their centre with the
// slope or Q the line gives), evaluated at 96 kHz, plus the preamp.
double fileResponseDb (const FilterText& file, double hz);

// The bands' response in dB at a frequency with the display filters the
// pages draw, plus the channel gain.
double storedResponseDb (const StoredBand (&bands)[8], double preampDb, double hz);

struct EqFit
{
    StoredBand bands[8];
    int source[8] = { -1, -1, -1, -1, -1, -1, -1, -1 }; // the file filter each band holds, -1 for none
    juce::StringArray notes[8];                          // per band: what was clamped
    bool hasPreamp = false;
    float preampDb = 0.0f;                               // the channel gain as stored
    double maxDeviationDb = 0.0;                         // largest |stored - file| from 20 Hz to 20 kHz
    double atHz = 20.0;

    // Per band asked and stored, then the largest deviation.
    juce::String report (const FilterText& file) const;
};

// Fits the file onto a channel whose bands are now `current` (bands the file
// leaves free are switched OFF and keep their other values).
EqFit fitFilterText (const FilterText& file, const StoredBand (&current)[8]);

// A channel's bands and gain as the tree holds them (channel 0 or 1).
void bandsFromTree (Croot& tree, int channel, StoredBand (&bands)[8], float& preampDb);
// Writes a fit into the tree's band nodes (and the crossover gain when the
// file had a preamp); no node notifies.
void applyFitToTree (const EqFit& fit, Croot& tree, int channel);
