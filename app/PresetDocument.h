// The preset document the Setup page opens and saves files through, the
// recently used files and the program's settings file.
#pragma once

#include "model/PresetText.h"
#include "presets/PresetFiles.h"

#include <juce_gui_extra/juce_gui_extra.h>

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

class presetDocument : public juce::FileBasedDocument, public PresetFiles
{
public:
    // Reads and writes the tree's settings; starts from the built-in ones.
    explicit presetDocument (Croot& tree);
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

    // What the Setup page opens and saves through.
    juce::Result open (const juce::File& file) override;
    void saveAs (const juce::File& file, const juce::String& presetName, std::function<void (bool saved)> done) override;
    void save (std::function<void (bool saved)> done) override;
    juce::String presetName() override { return getDocumentTitle(); }
    juce::File currentFile() const override { return getFile(); }
    juce::File lastUsed() override { return getLastDocumentOpened(); }

    // Told the file's name once a file was read in full or written: the
    // settings are now what that file holds.
    std::function<void (const juce::String& fileName)> fileIsReference;

private:
    Croot& tree;
};

extern presetDocument* presetDoc;
