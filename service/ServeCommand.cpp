#include "service/ServeCommand.h"
#include "model/PresetText.h"
#include "service/Bridge.h"
#include "service/HttpApi.h"
#include "service/ServiceCore.h"
#include "service/ServiceToken.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace
{
struct ServeOptions
{
    std::string httpHost = "127.0.0.1";
    int httpPort = 8321;
    std::string bridgeHost;
    int bridgePort = -1;
    std::vector<service::AllowRule> allowed;
    std::string tokenFile;
};

int wrongCall (const std::string& message)
{
    std::cerr << "tzvctl: serve: " << message << "\nTry 'tzvctl --help'.\n";
    return 2;
}

int fail (const std::string& message)
{
    std::cerr << "tzvctl: serve: " << message << "\n";
    return 1;
}

// An empty text when the options are good, else what is wrong.
std::string readOptions (const juce::StringArray& args, ServeOptions& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto option = args[i].toStdString();
        if (option != "--http" && option != "--bridge" && option != "--allow" && option != "--token-file")
            return "unexpected argument '" + option + "'";
        if (i + 1 >= args.size())
            return option + " needs a value";
        const auto value = args[++i].toStdString();
        if (option == "--http" && ! service::splitHostPort (value, o.httpHost, o.httpPort))
            return "--http takes ADDR:PORT (a port from 0 to 65535)";
        if (option == "--bridge" && ! service::splitHostPort (value, o.bridgeHost, o.bridgePort))
            return "--bridge takes ADDR:PORT (a port from 0 to 65535)";
        if (option == "--allow")
        {
            service::AllowRule rule;
            std::string error;
            if (! service::AllowRule::parse (value, rule, error))
                return error;
            o.allowed.push_back (rule);
        }
        if (option == "--token-file")
            o.tokenFile = value;
    }
    if (o.bridgePort >= 0 && o.allowed.empty())
        return "--bridge needs at least one --allow ADDR[/BITS]: the peers that may use it";
    if (o.bridgePort < 0 && ! o.allowed.empty())
        return "--allow is for --bridge";
    return {};
}

std::string pageHost (const std::string& host)
{
    if (host == "0.0.0.0" || host == "::")
    {
        char name[256] {};
        gethostname (name, sizeof (name) - 1);
        return name;
    }
    return host.find (':') != std::string::npos ? "[" + host + "]" : host;
}
} // namespace

int serveCommand (const juce::StringArray& args, const DeviceChoice& device)
{
    ServeOptions options;
    if (const auto error = readOptions (args, options); ! error.empty())
        return wrongCall (error);

    // SIGINT and SIGTERM end the service through one thread that waits for
    // them; every other thread (started from here on) has them blocked.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    const auto tokenPath = options.tokenFile.empty() ? service::defaultTokenPath() : options.tokenFile;
    std::string error;
    const auto token = service::loadOrCreateToken (tokenPath, error);
    if (token.empty())
        return fail (error);

    service::AmpState state;
    service::EventHub events;

    std::unique_ptr<service::Bridge> bridge;
    auto platform = createPlatform (device);
    if (options.bridgePort >= 0)
    {
        bridge = std::make_unique<service::Bridge> (options.allowed);
        if (! bridge->bind (options.bridgeHost, options.bridgePort, error))
            return fail (error);
        platform = bridge->wrap (std::move (platform));
    }

    service::ServiceCore core (std::move (platform), state, events);
    service::HttpApi api (core, state, events, token);
    if (! api.bind (options.httpHost, options.httpPort, error))
        return fail (error);
    api.start();
    if (bridge != nullptr)
        bridge->start();

    const auto page = "http://" + pageHost (options.httpHost) + ":" + std::to_string (api.boundPort()) + "/";
    std::cout << "tzvctl serve: listening on " << page << "\n";
    // The token is shown only to a person at a terminal: a service's output
    // ends up in the system journal, and the token belongs in no log.
    if (isatty (STDOUT_FILENO))
        std::cout << "tzvctl serve: open " << page << "#token=" << token << "\n";
    else
        std::cout << "tzvctl serve: the token is in " << tokenPath << " (open " << page << "#token=TOKEN)\n";
    if (! service::isLoopbackHost (options.httpHost))
        std::cout << "tzvctl serve: warning: serving beyond this computer: anyone with the token on that network can change the amplifier\n";
    if (bridge != nullptr)
        std::cout << "tzvctl serve: bridge on udp:" << pageHost (options.bridgeHost) << ":" << bridge->boundPort()
                  << " for the allowed peers\n";
    std::cout.flush();

    std::thread stopper ([&stopSignals] {
        int signal = 0;
        sigwait (&stopSignals, &signal);
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    stopper.join();

    std::cout << "tzvctl serve: stopping" << std::endl;
    api.stop();
    if (bridge != nullptr)
    {
        bridge->stop();
        std::cout << "tzvctl serve: bridge: " << bridge->toDevice << " reports to the amplifier, " << bridge->toPeer
                  << " to the peer, " << bridge->refused << " datagrams ignored" << std::endl;
    }
    return 0;
}
