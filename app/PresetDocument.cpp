/*
 * Keeps the settings tree, the preset title and the preset's text lines in step with .tzv files,
 * and holds the application's own settings file. Loading runs from open() through JUCE's
 * loadFrom() to loadDocument() and loadPresetText(), which leaves its outcome in lastRead. Saving
 * runs from save() or saveAs() to saveDocument(), which puts the title first and lets
 * writePresetText() add the tree's data. The title and lines are globals, so every presetDocument
 * shares them.
 */
#include "app/PresetDocument.h"
#include "model/Nodes.h"
#include "model/PresetText.h"

#include <cstdlib>

presetDocument* presetDoc = nullptr;
juce::String presetTitle;
// Replaced by each load with the lines of the text read, and by each save with the title and the
// data lines written.
juce::StringArray presetLines;

//==============================================================================
namespace
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TZV Controller";
    options.folderName = "TZV Controller";
    options.filenameSuffix = "settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    return options;
}
} // namespace

juce::File appSettingsFile()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE would put the folder straight into the home folder.
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
    // Only an absolute path counts: "/tmp/cfg" gives "/tmp/cfg/TZV Controller/TZV
    // Controller.settings", while "cfg" or an unset variable falls back to ~/.config.
    const juce::File base = xdg != nullptr && xdg[0] == '/' ? juce::File (xdg) : juce::File ("~/.config");
    return base.getChildFile ("TZV Controller").getChildFile ("TZV Controller.settings");
#else
    return settingsOptions().getDefaultFile();
#endif
}

AppSettings::AppSettings()
{
    // The path is passed in, so the names in the options don't decide where the file lies; the
    // format and the 3 second save delay still apply.
    properties = std::make_unique<juce::PropertiesFile> (appSettingsFile(), settingsOptions());

    recentFiles.setMaxNumberOfItems (10);
    recentFiles.restoreFromString (properties->getValue ("recentFiles"));
    recentFiles.removeNonExistentFiles();
}

AppSettings& appSettings()
{
    // Built at the first call, which reads the settings file; later calls share the same object.
    static AppSettings settings;
    return settings;
}

//==============================================================================
presetDocument::presetDocument (Croot& settings)
    : juce::FileBasedDocument (".tzv", "*.tzv", "Open a preset file...", "Save as preset file..."), tree (settings)
{
    // Creating a document therefore overwrites the global title and lines and reads the built-in
    // settings into the tree.
    loadPresetText (builtinSettingsText);
}

presetDocument::~presetDocument() = default;

juce::String presetDocument::getDocumentTitle()
{
    return presetTitle;
}

int presetDocument::loadPresetText (const juce::String& text)
{
    // The lines are replaced even if the text is then refused; the title changes only after a good
    // read.
    presetLines = splitPresetLines (text);
    lastRead = readPresetText (text, tree);
    if (lastRead.wasOk())
    {
        presetTitle = lastRead.title;
        return 0;
    }
    // 1 stands for a speaker mismatch, -1 for any other failure; loadDocument() uses lastRead
    // instead, which carries the full result.
    return lastRead.status == PresetReadResult::speakerMismatch ? 1 : -1;
}

juce::String presetDocument::writePresetText()
{
    // Appends, so the caller must first reduce presetLines to the title, as saveDocument() does;
    // otherwise the lines of the last load or save would come out before the new data.
    presetLines.addArray (presetDataLines (tree));
    return presetLines.joinIntoString ("\n");
}

void presetDocument::setPresetTitle (const juce::String& title)
{
    presetTitle = title;
}

juce::Result presetDocument::loadDocument (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
    {
        PresetReadResult notAPreset;
        notAPreset.status = PresetReadResult::notAPreset;
        return notAPreset.toResult();
    }
    // The extension is replaced, not added: "lead.txt" reads "lead.tzv".
    const auto target = file.withFileExtension (".tzv");
    juce::String text;
    const auto read = readTextFile (target, text);
    // Returns before the title, the lines or the tree have been touched.
    if (read.failed())
        return read;
    loadPresetText (text);
    if (lastRead.wasOk() && fileIsReference != nullptr)
        fileIsReference (target.getFileName());
    return lastRead.toResult();
}

juce::Result presetDocument::saveDocument (const juce::File& file)
{
    const auto target = file.withFileExtension (".tzv");
    // Cleared first, then the title, then the data: the title has to be the first line of the
    // text.
    presetLines.clear();
    presetLines.add (presetTitle);
    const auto written = writeFileSafely (target, writePresetText());
    if (written.wasOk() && fileIsReference != nullptr)
        fileIsReference (target.getFileName());
    return written;
}

juce::File presetDocument::getLastDocumentOpened()
{
    auto& recent = appSettings().recentFiles;
    // JUCE's list keeps the newest file at index 0.
    return recent.getNumFiles() > 0 ? recent.getFile (0) : juce::File();
}

void presetDocument::setLastDocumentOpened (const juce::File& file)
{
    appSettings().recentFiles.addFile (file);
}

//==============================================================================
juce::Result presetDocument::open (const juce::File& file)
{
    // Both flags are off: no message box and no wait cursor, so the caller has to show a failure
    // from the result.
    return loadFrom (file, false, false);
}

void presetDocument::saveAs (const juce::File& file, const juce::String& presetName, std::function<void (bool)> done)
{
    // Set before saving, because saveDocument() writes the title into the file.
    setPresetTitle (presetName);
    // An existing file is overwritten without a question and a failure shows no message: the
    // caller asks beforehand and learns the outcome through done. The callback uses this, so the
    // document must live until then.
    saveAsAsync (file, false, false, false, [this, file, done = std::move (done)] (SaveResult result) {
        const bool saved = result == savedOk;
        if (saved)
            setLastDocumentOpened (file); // the folder last used, for the next chooser
        if (done != nullptr)
            done (saved);
    });
}

void presetDocument::save (std::function<void (bool)> done)
{
    // The built-in settings come from no file, so until a preset is opened or saved under a name
    // this reports false and the caller needs saveAs().
    if (getFile() == juce::File())
    {
        if (done != nullptr)
            done (false);
        return;
    }
    saveAsync (false, false, [done = std::move (done)] (SaveResult result) {
        if (done != nullptr)
            done (result == savedOk);
    });
}
