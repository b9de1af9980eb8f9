// What the Setup page opens and saves preset files through: the program's
// preset document, which reads files into the tree it serves and writes the
// tree out.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class PresetFiles
{
public:
    virtual ~PresetFiles() = default;

    /** Reads a file into the tree; a file that can't be read in full changes nothing. */
    virtual juce::Result open (const juce::File& file) = 0;
    /** Writes the settings to a file, the preset name as its first line; `done` hears whether they were written. */
    virtual void saveAs (const juce::File& file, const juce::String& presetName, std::function<void (bool saved)> done) = 0;
    /** Writes the settings to the file last opened or written (`done` hears false when there is none). */
    virtual void save (std::function<void (bool saved)> done) = 0;
    /** The preset name of the file last opened (its first line). */
    virtual juce::String presetName() = 0;
    /** The file last opened or written here; none before. */
    virtual juce::File currentFile() const = 0;
    /** The most recently used preset file, where the choosers start; none before. */
    virtual juce::File lastUsed() = 0;
};
