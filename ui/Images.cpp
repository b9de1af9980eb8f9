#include "ui/Images.h"

#if TZV_HAVE_IMAGES
 #include "TzvImages.h"
#endif

namespace
{
// An embedded file's bytes by the file's own name: the resource names JUCE
// makes from file names drop some characters ("-") and turn others into "_".
const char* embeddedData (const char* fileName, int& size)
{
    size = 0;
#if TZV_HAVE_IMAGES
    for (int i = 0; i < TzvImages::namedResourceListSize; ++i)
        if (juce::String (TzvImages::originalFilenames[i]) == fileName)
            return TzvImages::getNamedResource (TzvImages::namedResourceList[i], size);
#else
    juce::ignoreUnused (fileName);
#endif
    return nullptr;
}
} // namespace

juce::String embeddedText (const char* fileName)
{
    int size = 0;
    const char* data = embeddedData (fileName, size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

juce::Image embeddedImage (const char* fileName)
{
    int size = 0;
    if (const char* data = embeddedData (fileName, size))
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}
