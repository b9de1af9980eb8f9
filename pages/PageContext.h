// What every page works on, handed to it by the program that owns it all:
// one amplifier's tree, the history of its edits, the mode the pages show
// and the boxes it asks the user with.
#pragma once

class AmpModes;
class Dialogs;
class Croot;
class EditHistory;

struct PageContext
{
    Croot& tree;
    EditHistory& history;
    AmpModes& modes;
    Dialogs& dialogs;
};
