// A tree for tests of the model and the layers over it, without the
// program's globals.
#pragma once

#include "model/Nodes.h"
#include "model/PresetText.h"

// The settings the program starts with.
struct BuiltinTree : Croot
{
    BuiltinTree() { loadBuiltinSettings (*this); }
};
