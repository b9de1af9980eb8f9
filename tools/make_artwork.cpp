// Draws the program's images from resources/artwork.json.
// Usage: tzv-artwork DESCRIPTION.json OUTPUT-FOLDER
// Every image is written as PNG; scripts/make-artwork.sh turns the ones
// named *.gif into GIF files. The program's icon goes into OUTPUT-FOLDER/icons.
#include "tools/artwork_icon.h"
#include "ui/Artwork.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <iostream>

using namespace juce;

// Runs in one pass: it parses the description, renders each entry of "images" to a PNG in the
// output folder, then hands the optional "icon" object to writeIcon with the same colours. The
// first failure ends the run with status 1, and PNGs written before it stay on disk. A wrong
// argument count gives status 2 instead. Each finished image is confirmed by one line on stdout,
// while errors go to stderr.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tzv-artwork DESCRIPTION.json OUTPUT-FOLDER\n";
        return 2;
    }
    ScopedJuceInitialiser_GUI juceRuntime;
    const File description (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const File folder (File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    var root;
    const auto parsed = JSON::parse (description.loadFileAsString(), root);
    if (parsed.failed())
    {
        std::cerr << description.getFullPathName() << ": " << parsed.getErrorMessage() << "\n";
        return 1;
    }
    const auto colours = root["colours"];
    folder.createDirectory();

    const auto images = root["images"];
    // A description without "images" gives a void var whose size is 0, so the loop is skipped and
    // the icon can still be drawn alone.
    for (int i = 0; i < images.size(); ++i)
    {
        const auto& d = images[i];
        const int w = d["width"], h = d["height"];
        const auto image = Artwork::render (d, colours, 1.0f);
        if (! image.isValid())
        {
            std::cerr << d["file"].toString() << ": unknown kind or size\n";
            return 1;
        }
        // The extension is replaced, not appended: an entry named logo.gif is written as logo.png.
        const auto out = folder.getChildFile (d["file"].toString()).withFileExtension (".png");
        if (const auto error = writePngFile (image, out); error.isNotEmpty())
        {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << out.getFileName() << " " << w << "x" << h << "\n";
    }
    if (root.hasProperty ("icon"))
    {
        if (const auto error = writeIcon (root["icon"], colours, folder.getChildFile ("icons")); error.isNotEmpty())
        {
            std::cerr << description.getFullPathName() << ": " << error << "\n";
            return 1;
        }
        std::cout << "icons/" << root["icon"]["name"].toString() << " " << JSON::toString (root["icon"]["sizes"], true) << "\n";
    }
    return 0;
}
