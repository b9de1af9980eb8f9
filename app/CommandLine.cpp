/*
 * Builds one CommandLine in a single left-to-right pass over the arguments. The first error, help
 * or version request ends the loop, so "--help --bogus" asks for help and reports no error.
 */
#include "app/CommandLine.h"
#include "app/WindowScale.h"

CommandLine readCommandLine (const juce::StringArray& arguments)
{
    CommandLine line;
    // Read in order: help or the version ends the reading.
    for (int i = 0; i < arguments.size() && line.error.isEmpty() && ! line.help && ! line.version; ++i)
    {
        const auto& arg = arguments[i];
        if (arg == "--help" || arg == "-h")
            line.help = true;
        else if (arg == "--version")
            line.version = true;
        else if (arg == "--scale" || arg.startsWith ("--scale="))
        {
            const bool joined = arg.startsWith ("--scale=");
            if (! joined && i + 1 >= arguments.size())
            {
                line.error = "--scale needs a factor: 1, 1.25, 1.5, 1.75 or 2";
                break;
            }
            // The separate form uses up the next argument: for "--scale 1.5", ++i steps onto
            // "1.5", which the check above made sure is there. A repeated --scale replaces the
            // earlier factor.
            const auto text = joined ? arg.fromFirstOccurrenceOf ("=", false, false) : arguments[++i];
            line.scale = windowScale::readFactor (text);
            if (! line.scale.has_value())
                line.error = "--scale takes 1, 1.25, 1.5, 1.75 or 2 (a factor), not '" + text + "'";
        }
        else if (arg.startsWith ("-"))
            line.error = "unknown option '" + arg + "'";
        else
            line.error = "unexpected argument '" + arg + "'";
    }
    return line;
}
