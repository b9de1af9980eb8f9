// fake-usb-bus: amplifiers on a fake USB bus for the command-line and window
// tests. Prints "UMOCKDEV_DIR=ROOT" once the devices are plugged in; a
// program started with that variable and umockdev's preload library sees
// them as real USB devices. Then reads commands, one a line, from standard
// input until it ends:
//   plug DEVICE         plug one more amplifier in (the next free port)
//   unplug PORT         pull its cable
//   state PORT FILE     write the amplifier's settings as preset lines to FILE
// DEVICE is SERIAL[,model=TZV1000|TZV2000|TZV3000][,name=NAME][,silent|garbage|refuse][,no-out]
//   silent: never answers; garbage: answers with random bytes; refuse: this
//   user may not open it; no-out: without an OUT endpoint.
// With --everyone first, users other than this one may use the bus too.
#include "tests/usb/FakeUsbBus.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <sstream>

namespace
{
bool parseSpec (const std::string& text, FakeAmplifierPlan& plan)
{
    std::stringstream in (text);
    std::string part;
    std::getline (in, plan.serial, ',');
    int model = 1;
    std::string name = "VIRTUAL";
    const char* const models[] = { "TZV1000", "TZV2000", "TZV3000" };
    while (std::getline (in, part, ','))
    {
        if (part.rfind ("model=", 0) == 0)
        {
            model = -1;
            for (int i = 0; i < 3; ++i)
                if (part.substr (6) == models[i])
                    model = i;
            if (model < 0)
                return false;
        }
        else if (part.rfind ("name=", 0) == 0)
            name = part.substr (5);
        else if (part == "silent")
            plan.behaviour = FakeAmplifierPlan::Behaviour::silent;
        else if (part == "garbage")
            plan.behaviour = FakeAmplifierPlan::Behaviour::garbage;
        else if (part == "refuse")
            plan.refuseOpen = true;
        else if (part == "no-out")
            plan.outEndpoint = false;
        else
            return false;
    }
    plan.product = models[model];
    if (plan.behaviour == FakeAmplifierPlan::Behaviour::answers)
        plan.amplifier = std::make_shared<VirtualAmplifier> (model, name);
    return ! plan.serial.empty();
}
} // namespace

int main (int argc, char** argv)
{
    // umockdev sends the uevents of plugging and unplugging from inside the preload.
    FakeUsbBus::restartUnderPreload (argv);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    auto& bus = FakeUsbBus::instance();
    int first = 1;
    if (argc > 1 && std::string (argv[1]) == "--everyone")
    {
        bus.openToEveryone();
        ++first;
    }
    for (int i = first; i < argc; ++i)
    {
        FakeAmplifierPlan plan;
        if (! parseSpec (argv[i], plan))
        {
            std::cerr << "fake-usb-bus: bad amplifier \"" << argv[i] << "\"\n";
            return 2;
        }
        bus.plug (plan);
    }
    std::cout << "UMOCKDEV_DIR=" << bus.root() << std::endl;

    std::string line;
    while (std::getline (std::cin, line))
    {
        std::stringstream words (line);
        std::string command, argument, file;
        words >> command >> argument >> file;
        FakeAmplifierPlan plan;
        if (command == "plug" && parseSpec (argument, plan))
            std::cout << "plugged " << bus.plug (plan) << std::endl;
        else if (command == "unplug")
        {
            bus.unplug (std::atoi (argument.c_str()));
            std::cout << "unplugged " << argument << std::endl;
        }
        else if (command == "state" && bus.amplifier (std::atoi (argument.c_str())) != nullptr)
        {
            juce::File (file).replaceWithText (bus.amplifier (std::atoi (argument.c_str()))->stateLines() + "\n", false, false, "\n");
            std::cout << "state " << argument << std::endl;
        }
        else
            std::cerr << "fake-usb-bus: can't do \"" << line << "\"\n";
    }
    bus.unplugAll();
    return 0;
}
