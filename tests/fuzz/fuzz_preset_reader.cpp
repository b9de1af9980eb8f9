// Feeds arbitrary bytes to the preset reader. Whatever the input, reading
// must not crash, and a text that fails must leave the tree as it was.
#include "model/Nodes.h"
#include "model/PresetText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Croot* tree = [] {
        auto* t = new Croot();
        t->buildAddresses();
        readPresetText (builtinSettingsText, *t);
        return t;
    }();

    // The bytes reach the reader as a file's bytes do.
    const auto text = decodePresetBytes (data, size);
    const auto before = presetFileText ("", *tree);
    const auto result = readPresetText (text, *tree);
    if (! result.wasOk() && presetFileText ("", *tree) != before)
        std::abort(); // a refused text changed the tree

    // Whatever the tree holds, the writer's text is a preset the reader takes.
    Croot again;
    again.buildAddresses();
    if (! readPresetText (presetFileText ("t", *tree), again).wasOk())
        std::abort();
    return 0;
}
