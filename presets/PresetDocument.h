// Preset files ("*.tzv"): the reader and writer of the tree's text form, the
// document the Setup page loads and saves, and the recently used files.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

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

// Puts a tree holding the built-in settings into rootNode for its lifetime
// (for tools without the main window).
struct ScopedRootTree
{
    ScopedRootTree();
    ~ScopedRootTree(); // deletes its tree and puts the previous rootNode back
    ScopedRootTree (const ScopedRootTree&) = delete;
    ScopedRootTree& operator= (const ScopedRootTree&) = delete;

private:
    Croot* previous;
    Croot* own;
};

// Where the settings live: $XDG_CONFIG_HOME (or ~/.config) /TZV Controller/
// "TZV Controller.settings" on Linux, JUCE's default place elsewhere.
juce::File appSettingsFile();

// The settings object with the recently used files.
struct AppSettings
{
    AppSettings();
    juce::RecentlyOpenedFilesList recentFiles;
    std::unique_ptr<juce::PropertiesFile> properties;
};
AppSettings& appSettings();

extern juce::String presetTitle;
extern juce::StringArray presetLines;

class presetDocument : public juce::FileBasedDocument
{
public:
    presetDocument();
    ~presetDocument() override;

    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

    // Reads a preset text into the tree; 0 when it was read in full,
    // 1 for the speaker-model mismatch, -1 when it was refused.
    int loadPresetText (const juce::String& text);
    PresetReadResult lastRead;

    juce::String writePresetText();
    void setPresetTitle (const juce::String& title);

    // Told the file's name once a file was read in full or written: the
    // settings are now what that file holds.
    std::function<void (const juce::String& fileName)> fileIsReference;
};

extern presetDocument* presetDoc;
