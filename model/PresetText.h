// The tree's text form, as preset files ("*.tzv") hold it: the reader and
// writer of the lines, the built-in settings, and reading and writing such
// files whole.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class Croot;
class Cnode;

extern const char* const builtinSettingsText;

// What reading a preset text gave.
struct PresetReadResult
{
    enum Status
    {
        ok,
        notAPreset,      // markers missing or in the wrong order
        badLine,         // a line names no node or holds a value that can't be read
        speakerMismatch  // a single-parameter line with a one-character value
    };

    Status status = ok;
    int lineNumber = 0;     // 1-based line of the file, for badLine and speakerMismatch
    juce::String lineText;  // that line as it stands in the file
    juce::String reason;    // "unknown address" or "unreadable value"
    juce::String title;     // the first line of the text

    bool wasOk() const noexcept { return status == ok; }
    juce::String describe() const; // one line for the user
    juce::Result toResult() const;
};

// Splits a text into lines; LF, CR LF and CR each end a line.
juce::StringArray splitPresetLines (const juce::String& text);

// Reads a preset text into the tree. The text is checked in full first: when
// any line fails, the tree is left exactly as it was and no node notifies.
PresetReadResult readPresetText (const juce::String& text, Croot& tree);

// The tree's lines: "BEGIN_OSC_DATA", one line per node, "END_OSC_DATA".
juce::StringArray presetDataLines (Croot& tree);

// One node's line: address, type tags, values.
juce::String presetLine (Cnode& node);

// A preset text with the lines of the given nodes replaced by their current
// values (lines for nodes the text lacks go before "END_OSC_DATA"); every
// other line stays as it was. The text must hold both markers.
juce::String presetTextReplacing (const juce::String& text, const std::vector<Cnode*>& nodes);

// The bytes of a preset file: title line, then the data lines, joined with LF.
juce::String presetFileText (const juce::String& title, Croot& tree);

// Turns the bytes of a preset file into text: UTF-8 (a byte-order mark is
// skipped); bytes that are not valid UTF-8 are taken as Latin-1, and the text
// ends at a NUL byte.
juce::String decodePresetBytes (const void* data, size_t size);

// Reads a whole file as text; fails with a message naming the file when it
// is missing or can't be read.
juce::Result readTextFile (const juce::File& file, juce::String& text);

// Writes a text to a file through a temporary file that replaces the target
// only once it was written completely.
juce::Result writeFileSafely (const juce::File& target, const juce::String& text);

// Gives the tree its addresses and the built-in settings (for tools and
// services without the main window).
void loadBuiltinSettings (Croot& tree);
