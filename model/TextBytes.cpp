/*
 * Cuts the bytes at the first NUL, keeps valid UTF-8 as it is, and otherwise re-encodes the whole
 * text byte by byte from Latin-1.
 */
#include "model/TextBytes.h"

#include <cstring>
#include <limits>
#include <string>

juce::String textFromBytes (const void* data, size_t size)
{
    auto* bytes = static_cast<const unsigned char*> (data);
    size_t length = 0;
    while (length < size && bytes[length] != 0)
        ++length;
    // JUCE takes an int length, and Latin-1 bytes can double in UTF-8; half the int range leaves
    // room for both.
    length = std::min (length, (size_t) std::numeric_limits<int>::max() / 2);

    const auto* chars = reinterpret_cast<const char*> (bytes);
    if (juce::CharPointer_UTF8::isValidString (chars, (int) length))
        return juce::String::fromUTF8 (chars, (int) length);

    std::string utf8;
    utf8.reserve (length * 2);
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = bytes[i];
        if (c < 0x80)
            utf8 += (char) c;
        else
        {
            // Latin-1 0xe9 becomes the two bytes 0xc3 0xa9.
            utf8 += (char) (0xc0 | (c >> 6));
            utf8 += (char) (0x80 | (c & 0x3f));
        }
    }
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

juce::String textFromBytes (const char* nulTerminated)
{
    return nulTerminated != nullptr ? textFromBytes (nulTerminated, std::strlen (nulTerminated)) : juce::String();
}
