// What every page works on, handed to it by the program that owns it all:
// one amplifier's tree, the history of its edits and the mode the pages show.
#pragma once

class AmpModes;
class Croot;
class EditHistory;

struct PageContext
{
    Croot& tree;
    EditHistory& history;
    AmpModes& modes;
};
