#include "ui/Images.h"

#if TZV_HAVE_IMAGES
 #include "TzvImages.h"
#endif

juce::Image embeddedImage (const char* fileName)
{
#if TZV_HAVE_IMAGES
    // By the file's own name: the resource names JUCE makes from file names
    // drop some characters ("-") and turn others into "_".
    for (int i = 0; i < TzvImages::namedResourceListSize; ++i)
    {
        if (juce::String (TzvImages::originalFilenames[i]) != fileName)
            continue;
        int size = 0;
        if (const char* data = TzvImages::getNamedResource (TzvImages::namedResourceList[i], size))
            return juce::ImageCache::getFromMemory (data, size);
    }
#else
    juce::ignoreUnused (fileName);
#endif
    return {};
}
