#include "app/MainWindow.h"

START_JUCE_APPLICATION (JUCEStartupApplication)
