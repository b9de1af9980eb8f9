// What every page works on, handed to it by the program that owns it all:
// one amplifier's tree, the history of its edits, the mode the pages show
// the boxes it asks the user with, and the speaker's measurements.
#pragma once

class AmpModes;
class Dialogs;
class Croot;
class EditHistory;
class SpeakerMeasurements;

struct PageContext
{
    Croot& tree;
    EditHistory& history;
    AmpModes& modes;
    Dialogs& dialogs;
    SpeakerMeasurements& measurements;
};
