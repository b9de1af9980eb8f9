/*
 * Turns a file name into an image compiled into the program, or a null image when there is none.
 */
#include "app/Images.h"

#if TZV_HAVE_IMAGES
 #include "TzvImages.h"
#endif

juce::Image embeddedImage (const char* fileName)
{
#if TZV_HAVE_IMAGES
    // "tzv-controller-128.png" is looked up as "tzv_controller_128_png".
    const juce::String resource = juce::String (fileName).replaceCharacter ('.', '_').replaceCharacter ('-', '_');
    int size = 0;
    if (const char* data = TzvImages::getNamedResource (resource.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);
#else
    juce::ignoreUnused (fileName);
#endif
    return {};
}
