// Start of TZV Controller: the command line, a check for a display, then
// JUCE's start-up with JUCEStartupApplication.
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "tzv-controller_usage.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
// Without an X display JUCE would start and wait for ever with no window and
// no word, so the program looks for the display first. An empty text when
// one opens, else what is wrong.
std::string displayProblem()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return "DISPLAY is not set";
    ::Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return "can't open display '" + std::string (name) + "'";
    XCloseDisplay (display);
    return {};
}
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (JUCEStartupApplication)

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    const auto line = readCommandLine (arguments);
    if (line.error.isNotEmpty())
    {
        std::cerr << "tzv-controller: " << line.error << "\nTry 'tzv-controller --help'.\n";
        return 2;
    }
    if (line.help)
    {
        std::cout << usageText;
        return 0;
    }
    if (line.version)
    {
        std::cout << "TZV Controller " << TZV_VERSION << "\n";
        return 0;
    }

    if (const auto problem = displayProblem(); ! problem.empty())
    {
        std::cerr << "tzv-controller: TZV Controller needs a graphical display (" << problem << ").\n"
                  << "Without one, tzvctl works with preset files and the amplifier from the command line"
                     " (tzvctl --help).\n";
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
