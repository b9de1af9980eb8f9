/*
 * Turns a parameter tree into preset lines and back, and moves such text to and from files.
 * Reading splits the text, finds the two markers and runs the lines between them twice, first on a
 * scratch tree and then on the caller's, so a bad line is found before the real tree is touched.
 * Writing asks the nodes for their lines, either for a whole preset or to swap single lines in an
 * existing text. Readers and writers share the line layout of address, type tags and values parted
 * by blanks, so a change to one side needs the same change on the other.
 */
#include "model/PresetText.h"
#include "model/Nodes.h"
#include "model/TextBytes.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* const notAPresetText = "Not a valid Preset (.tzv) file";
const char* const speakerMismatchText = "Preset doesn't match to current speaker model!";
const char* const writeFailedText = "Couldn't write to the file.";

bool startsWithMarker (const juce::String& line, const char* marker)
{
    return line.startsWithIgnoreCase (marker);
}

// Reads one line of data into the tree. 0: accepted (or a line without
// fields, which is skipped); -1 unknown address; -2 unreadable value;
// 1 a single parameter read with a one-character value.
int readPresetLine (const std::string& lineWithEnd, Croot& tree)
{
    const char* s = lineWithEnd.c_str();
    const char* firstBlank = std::strchr (s, ' ');
    if (firstBlank == nullptr)
        return 0;
    const char* t = firstBlank + 1;
    while (*t == ' ')
        ++t;
    const char* tagsEnd = t;
    while (*tagsEnd != '\0' && *tagsEnd != ' ')
        ++tagsEnd;
    // Values must follow the tags after a blank, so "/a f" without a value counts as a line
    // without fields and is skipped, not reported.
    if (*tagsEnd != ' ' || tagsEnd == t)
        return 0;
    const char* v = tagsEnd + 1;
    while (*v == ' ')
        ++v;

    if (s[0] == '\0')
        return 0;
    // The length runs up to the tags and so takes in the blanks after the address: "/a/b f 1"
    // gives 4 characters, "a/b ". The tags themselves are not compared with the node's own.
    Cnode* node = tree.findNode (s + 1, (int) (t - (s + 1)));
    if (node == nullptr)
        return -1;

    const int result = node->readText (v);
    // The two kinds of node report success differently: 0 from a node that is no parameter, a
    // positive number from a parameter. The parameter result 1 is passed on and becomes
    // speakerMismatch in applyLines.
    if (! node->isParam())
        return result == 0 ? 0 : -2;
    if (result <= 0)
        return -2;
    return result == 1 ? 1 : 0;
}

// Indexes into the split lines; -1 means the marker was not found.
struct Markers
{
    int begin = -1, end = -1;
};

// Takes the first line that starts with each marker, in any letter case. The two searches are
// independent, so the end can lie before the beginning and callers must compare them.
Markers findMarkers (const juce::StringArray& lines)
{
    Markers m;
    for (int i = 0; i < lines.size() && m.begin < 0; ++i)
        if (startsWithMarker (lines[i], "BEGIN_OSC_DATA"))
            m.begin = i;
    for (int i = 0; i < lines.size() && m.end < 0; ++i)
        if (startsWithMarker (lines[i], "END_OSC_DATA"))
            m.end = i;
    return m;
}

PresetReadResult applyLines (const juce::StringArray& lines, const Markers& m, Croot& tree)
{
    PresetReadResult r;
    r.title = lines.isEmpty() ? juce::String() : lines[0];
    for (int i = m.begin + 1; i < m.end; ++i)
    {
        const std::string line = lines[i].toStdString() + "\n";
        const int status = readPresetLine (line, tree);
        if (status == 0)
            continue;
        r.lineNumber = i + 1;
        r.lineText = lines[i];
        if (status == 1)
            r.status = PresetReadResult::speakerMismatch;
        else
        {
            r.status = PresetReadResult::badLine;
            r.reason = status == -1 ? "unknown address" : "unreadable value";
        }
        return r;
    }
    return r;
}
} // namespace

juce::String PresetReadResult::describe() const
{
    switch (status)
    {
        case ok: return {};
        case notAPreset: return notAPresetText;
        case speakerMismatch: return speakerMismatchText;
        case badLine:
        default:
            return "line " + juce::String (lineNumber) + ": " + reason + ": \"" + lineText.trimEnd() + "\"";
    }
}

juce::Result PresetReadResult::toResult() const
{
    if (status == ok)
        return juce::Result::ok();
    // "Nothing was changed" holds because readPresetText returns bad lines from the scratch pass.
    if (status == badLine)
        return juce::Result::fail ("Line " + juce::String (lineNumber) + " of the preset can't be read ("
                                   + reason + "):\n" + lineText.trimEnd() + "\nNothing was changed.");
    return juce::Result::fail (describe());
}

// "a\r\nb" gives two lines and "a\n\nb" three, the middle one empty. Empty lines have to stay in
// the list, as line numbers in messages are counted from it.
juce::StringArray splitPresetLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;
    while (! p.isEmpty())
    {
        auto here = p;
        const auto c = p.getAndAdvance();
        if (c == '\n' || c == '\r')
        {
            lines.add (juce::String (lineStart, here));
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
        }
    }
    // Keeps a last line that has no line end; a text that ends with a line end gets no extra empty
    // line.
    if (! lineStart.isEmpty())
        lines.add (juce::String (lineStart));
    return lines;
}

PresetReadResult readPresetText (const juce::String& text, Croot& tree)
{
    const auto lines = splitPresetLines (text);
    const auto markers = findMarkers (lines);
    if (markers.begin < 0 || markers.end <= markers.begin)
    {
        PresetReadResult r;
        r.status = PresetReadResult::notAPreset;
        r.title = lines.isEmpty() ? juce::String() : lines[0];
        return r;
    }

    // Check every line on a scratch tree first, so that a file that fails
    // half way leaves the real tree untouched.
    {
        Croot scratch;
        auto check = applyLines (lines, markers, scratch);
        if (! check.wasOk())
            return check;
    }
    return applyLines (lines, markers, tree);
}

juce::StringArray presetDataLines (Croot& tree)
{
    juce::StringArray lines;
    lines.add ("BEGIN_OSC_DATA");
    tree.forEachParamNode ([&lines] (Cnode* node) { lines.add (presetLine (*node)); });
    lines.add ("END_OSC_DATA");
    return lines;
}

// No blank is put between tags and values, so the text from writeText has to begin with one for
// readPresetLine to find the values.
juce::String presetLine (Cnode& node)
{
    char values[64];
    node.writeText (values);
    return juce::String (node.getAddress()) + " " + juce::String (node.typeTags()) + juce::String (values);
}

juce::String presetTextReplacing (const juce::String& text, const std::vector<Cnode*>& nodes)
{
    auto lines = splitPresetLines (text);
    const auto markers = findMarkers (lines);
    std::vector<bool> written (nodes.size(), false);
    // The blank after the address keeps "/a/b" from matching a line for "/a/b2". The search goes
    // on after a match, so duplicate lines for a node are all replaced.
    for (int i = markers.begin + 1; i < markers.end; ++i)
        for (size_t n = 0; n < nodes.size(); ++n)
            if (lines[i].startsWith (juce::String (nodes[n]->getAddress()) + " "))
            {
                lines.set (i, presetLine (*nodes[n]));
                written[n] = true;
            }
    // Each insertion pushes the end marker down, which keeps the new lines before it and in the
    // order of the nodes: with the marker at index 5, two new lines go to 5 and 6 and the marker
    // ends at 7.
    int at = markers.end;
    for (size_t n = 0; n < nodes.size(); ++n)
        if (! written[n])
            lines.insert (at++, presetLine (*nodes[n]));
    return lines.joinIntoString ("\n");
}

juce::String presetFileText (const juce::String& title, Croot& tree)
{
    auto lines = presetDataLines (tree);
    lines.insert (0, title);
    return lines.joinIntoString ("\n");
}

juce::String decodePresetBytes (const void* data, size_t size)
{
    auto* bytes = static_cast<const unsigned char*> (data);
    // The size is tested first so that shorter files are not read past their end.
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        return textFromBytes (bytes + 3, size - 3);
    return textFromBytes (bytes, size);
}

juce::Result readTextFile (const juce::File& file, juce::String& text)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("The file " + file.getFullPathName() + " doesn't exist.");
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return juce::Result::fail ("The file " + file.getFullPathName() + " can't be read.");
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data);
    if (in.getStatus().failed())
        return juce::Result::fail ("The file " + file.getFullPathName() + " can't be read.");
    // The caller's text is assigned only here, so it keeps its old content on every failure.
    text = decodePresetBytes (data.getData(), data.getSize());
    return juce::Result::ok();
}

juce::Result writeFileSafely (const juce::File& target, const juce::String& text)
{
    // On an early return the destructor of this object deletes the temporary file, and the target
    // keeps its content.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return juce::Result::fail (writeFailedText);
        const auto utf8 = text.toRawUTF8();
        if (! out.write (utf8, std::strlen (utf8)))
            return juce::Result::fail (writeFailedText);
        // Flushing pushes buffered bytes out now, so that a late write error shows in the status.
        // The block then closes the stream before the file is moved over the target, since Windows
        // can refuse to replace a file that is open.
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail (writeFailedText);
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail (writeFailedText);
    return juce::Result::ok();
}

//==============================================================================
void loadBuiltinSettings (Croot& tree)
{
    tree.buildAddresses();
    // The built-in text takes the same two passes as a file, so it needs both markers too.
    readPresetText (builtinSettingsText, tree);
}
