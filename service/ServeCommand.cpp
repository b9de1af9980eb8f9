/*
 * Runs the amplifiers named on the command line as services until a stop signal comes. The options
 * are read and cross-checked first, then each amplifier is entered in one roster, which the HTTP
 * API, the MQTT hub and the USB watch share. SIGINT and SIGTERM are blocked before the services
 * are set up, and one thread waits for them and passes the stop on to the message loop. On the way
 * out a running transfer is cancelled, then the watch, the MQTT hub, the API and the bridge go in
 * that order. A call with --mqtt-forget leaves early, before the API is bound.
 */
#include "service/ServeCommand.h"
#include "model/PresetText.h"
#include "service/AmpRoster.h"
#include "service/Bridge.h"
#include "service/HttpApi.h"
#include "service/MqttForget.h"
#include "service/MqttLink.h"
#include "service/ServiceCore.h"
#include "service/ServiceToken.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <set>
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
    // Negative means that no bridge was asked for. Port 0 is a real request, since the port in use
    // is printed later from boundPort().
    int bridgePort = -1;
    std::vector<service::AllowRule> allowed;
    std::string tokenFile;
    bool all = false;
    std::vector<service::AmpGroup> groups;
    bool mqtt = false;
    service::MqttSettings broker;
    std::string passwordFile;
    bool forget = false;
};

// --mqtt HOST[:PORT]: an IPv6 address in brackets when a port follows.
bool readBroker (const std::string& text, service::MqttSettings& broker)
{
    const auto colons = std::count (text.begin(), text.end(), ':');
    const bool bracketed = ! text.empty() && text.front() == '[';
    if (bracketed && text.find (']') == std::string::npos)
        return false;
    // The whole text is the host when it has no colon ("broker"), when several colons come without
    // brackets ("::1") or when the closing bracket ends it ("[::1]", stored as "::1"). What is
    // left, such as "broker:1883" or "[::1]:1883", goes through splitHostPort().
    if (colons == 0 || (colons > 1 && ! bracketed) || (bracketed && text.back() == ']'))
    {
        broker.host = bracketed ? text.substr (1, text.size() - 2) : text;
        // Port 0 stands for "not given". A typed ":0" is refused below, so the two cannot be mixed
        // up.
        broker.port = 0;
    }
    else if (! service::splitHostPort (text, broker.host, broker.port) || broker.port == 0)
        return false;
    // Turns down text that is no plain host: "broker/path" has no colon, so this is the test that
    // catches it.
    return ! broker.host.empty() && broker.host.find_first_of ("[]/ ") == std::string::npos;
}

int wrongCall (const std::string& message)
{
    std::cerr << "tzvctl: serve: " << message << "\nTry 'tzvctl --help'.\n";
    return 2;
}

// Exit status 1 is for a well-formed call that cannot be carried out; wrongCall() gives 2 for one
// that is itself wrong.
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
        if (option == "--all" || option == "--mqtt-forget")
        {
            (option == "--all" ? o.all : o.forget) = true;
            continue;
        }
        const bool mqttOption = option == "--mqtt" || option == "--mqtt-user" || option == "--mqtt-password-file"
                                || option == "--mqtt-tls" || option == "--mqtt-prefix";
        // Unknown words are turned down before the check for a value, so a stray last argument is
        // reported as unexpected and not as lacking a value.
        if (option != "--http" && option != "--bridge" && option != "--allow" && option != "--token-file"
            && option != "--group" && ! mqttOption)
            return "unexpected argument '" + option + "'";
        if (i + 1 >= args.size())
            return option + " needs a value";
        // Moves past the value, so the loop does not read it as an option, even when it starts
        // with "--".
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
            // Rules add up over repeated --allow options, whereas a repeated --token-file keeps
            // the last value.
            o.allowed.push_back (rule);
        }
        if (option == "--token-file")
            o.tokenFile = value;
        if (option == "--mqtt")
        {
            o.mqtt = true;
            if (! readBroker (value, o.broker))
                return "--mqtt takes HOST or HOST:PORT (a port from 1 to 65535; [ADDR]:PORT for IPv6)";
        }
        if (option == "--mqtt-user")
            o.broker.user = value;
        if (option == "--mqtt-password-file")
            o.passwordFile = value;
        if (option == "--mqtt-tls")
            o.broker.caFile = value;
        if (option == "--mqtt-prefix")
        {
            if (const auto problem = service::mqtt::prefixProblem (value); ! problem.empty())
                return problem;
            o.broker.prefix = value;
        }
        if (option == "--group")
        {
            service::AmpGroup group;
            std::string error;
            if (! service::AmpGroup::parse (value, group, error))
                return error;
            for (const auto& g : o.groups)
                if (g.name == group.name)
                    return "--group " + group.name + " is given twice";
            o.groups.push_back (group);
        }
    }
    // These checks wait until all arguments are read, so the order of the options does not matter:
    // --allow may stand before --bridge.
    if (o.bridgePort >= 0 && o.allowed.empty())
        return "--bridge needs at least one --allow ADDR[/BITS]: the peers that may use it";
    if (o.bridgePort < 0 && ! o.allowed.empty())
        return "--allow is for --bridge";
    // An option counts as given when its field differs from the default. A prefix spelled out with
    // its default value therefore passes without --mqtt.
    const bool mqttDetails = ! o.broker.user.empty() || ! o.passwordFile.empty() || ! o.broker.caFile.empty()
                             || o.broker.prefix != service::MqttSettings().prefix || o.forget;
    if (! o.mqtt && mqttDetails)
        return "--mqtt-user, --mqtt-password-file, --mqtt-tls, --mqtt-prefix and --mqtt-forget are for --mqtt HOST";
    if (! o.passwordFile.empty() && o.broker.user.empty())
        return "--mqtt-password-file needs --mqtt-user";
    return {};
}

std::string joined (const std::vector<std::string>& list)
{
    std::string text;
    for (const auto& item : list)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// An amplifier's id: its USB serial when that is known, else the device
// text made safe for a URL path.
std::string ampIdFor (const std::string& text, const std::string& serial)
{
    return service::idFromText (serial.empty() ? text : serial);
}

// --all: every amplifier on USB is served, also one plugged in later. Each
// found is served by its serial (it may move to another port); two with one
// serial by their ports, the second with the port in its id.
class UsbWatch : private juce::Timer
{
public:
    // Seeds the sets with the USB amplifiers served already, by serial or port as far as these are
    // known, so that look() passes over them. The first look happens here, so the roster holds
    // what could be opened by the time the constructor returns; --mqtt-forget depends on that.
    UsbWatch (service::AmpRoster& a, const std::vector<std::pair<std::string, DeviceChoice>>& given) : amps (a)
    {
        for (const auto& [text, choice] : given)
            if (choice.kind == DeviceChoice::usb)
            {
                if (! choice.serial.empty())
                    serials.insert (choice.serial);
                if (! choice.busPath.empty())
                    paths.insert (choice.busPath);
            }
        look();
        startTimer (1000);
    }
    // The timer is stopped before the members that its callback uses are destroyed.
    ~UsbWatch() override { stopTimer(); }

private:
    void timerCallback() override { look(); }

    void look()
    {
        for (const auto& a : listUsbAmplifiers())
        {
            // Take two amplifiers with serial S on ports 1-1 and 1-2. The first is opened by
            // serial and enters S and 1-1. The second has a new port and a known serial, but
            // servedByPath() counts two, so it is served by port, with S-1-2 as the text for its
            // id. At the next look both ports are known. A single amplifier that moves to 1-3 is
            // skipped, since its serial is served already.
            if (paths.count (a.busPath) > 0 || (serials.count (a.serial) > 0 && ! servedByPath (a)))
                continue;
            if (! a.mayOpen)
            {
                // insert() tells whether the port is new, so the message appears once per port and
                // not every second. The amplifier is not entered in serials or paths, so a later
                // look serves it once this user may open it.
                if (refused.insert (a.busPath).second)
                    std::cerr << "tzvctl serve: the " << describeUsbAmplifier (a) << " was found, but this user may not open it\n";
                continue;
            }
            // An empty serial identifies nothing, so such an amplifier is served by its port as
            // well.
            const bool serialFree = ! a.serial.empty() && serials.count (a.serial) == 0;
            std::string id = serialFree ? a.serial : a.serial + "-" + a.busPath;
            auto platform = serialFree ? createHidapiPlatform (a.serial) : createHidapiPlatform ({}, a.busPath);
            const std::string device = serialFree ? "usb:" + a.serial : "usb:path=" + a.busPath;
            if (serialFree)
                serials.insert (a.serial);
            // Recorded for an amplifier opened by serial too: once a twin with the same serial
            // appears, only the known port keeps the first from being added a second time.
            paths.insert (a.busPath);
            auto& amp = amps.add (service::idFromText (id), device, std::move (platform), a.serial);
            std::cout << "tzvctl serve: serving " << amp.id() << " (" << device << ")" << std::endl;
        }
    }

    // An amplifier whose serial is served already, on a port of its own:
    // the second of two with one serial (the first moved ports otherwise).
    bool servedByPath (const UsbAmplifier& a)
    {
        // The listing contains the amplifier itself, so it takes a count of 2 or more to show a
        // twin.
        int sameSerial = 0;
        for (const auto& other : listUsbAmplifiers())
            sameSerial += other.serial == a.serial ? 1 : 0;
        return sameSerial > 1;
    }

    service::AmpRoster& amps;
    // Entries are added and not taken out again, so an amplifier that is unplugged and comes back
    // to its port does not enter the roster twice.
    std::set<std::string> serials, paths, refused;
};

// Ends the message loop once no amplifier's backup or restore runs.
class Stopping : private juce::Timer
{
public:
    explicit Stopping (service::AmpRoster& a) : amps (a) {}
    ~Stopping() override { stopTimer(); }

    void begin()
    {
        // This only asks the transfers to end; the timer below then looks for the moment when none
        // runs any more.
        for (auto* amp : amps.all())
            amp->core->cancelTransfer();
        // Set before the first check, which measures the time limit from it.
        startedAt = juce::Time::getMillisecondCounter();
        // With no transfer running the loop is ended at once, without waiting for the first 50 ms
        // tick.
        timerCallback();
        startTimer (50);
    }

private:
    void timerCallback() override
    {
        bool running = false;
        for (auto* amp : amps.all())
            running = running || amp->core->transferRunning();
        // The unsigned difference holds when the counter wraps: from 4294967290 to 4 is 10 ms.
        if (! running || juce::Time::getMillisecondCounter() - startedAt > 10000)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    service::AmpRoster& amps;
    juce::uint32 startedAt = 0;
};

std::string pageHost (const std::string& host)
{
    // These addresses stand for every interface and are no place to browse to, so the computer's
    // own name is shown.
    if (host == "0.0.0.0" || host == "::")
    {
        char name[256] {};
        // Passing one byte less than the zeroed buffer leaves a terminating zero even when a long
        // name is cut.
        gethostname (name, sizeof (name) - 1);
        return name;
    }
    // "::1" becomes "[::1]", so that the colon before the port can be told from those of the
    // address.
    return host.find (':') != std::string::npos ? "[" + host + "]" : host;
}
} // namespace

int serveCommand (const juce::StringArray& args, const DeviceChoice& device, const std::vector<std::string>& deviceTexts)
{
    ServeOptions options;
    if (const auto error = readOptions (args, options); ! error.empty())
        return wrongCall (error);
    // There is one bridge object, and the loop below would replace it for each further amplifier.
    if (options.bridgePort >= 0 && (options.all || deviceTexts.size() > 1))
        return wrongCall ("--bridge serves one amplifier: give at most one --device, and not --all");
    // Each amplifier given, checked before anything starts.
    std::vector<std::pair<std::string, DeviceChoice>> given;
    for (const auto& text : deviceTexts)
    {
        DeviceChoice choice;
        std::string error;
        if (! parseDeviceChoice (text, choice, error))
            return wrongCall (error);
        given.emplace_back (text, choice);
    }
    if (given.empty() && ! options.all)
    {
        // TZV_DEVICE supplies only the text behind the id and the device name shown; what is
        // opened is decided by `device`. An empty variable counts as unset.
        const char* const fromEnvironment = std::getenv ("TZV_DEVICE");
        given.emplace_back (fromEnvironment != nullptr && *fromEnvironment != 0 ? fromEnvironment : "usb", device);
    }

    // SIGINT and SIGTERM end the service through one thread that waits for
    // them; every other thread (started from here on) has them blocked.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection that the other end has closed then returns an error, where the
    // signal would end the process.
    std::signal (SIGPIPE, SIG_IGN);

    const auto tokenPath = options.tokenFile.empty() ? service::defaultTokenPath() : options.tokenFile;
    std::string error;
    const auto token = service::loadOrCreateToken (tokenPath, error);
    if (token.empty())
        return fail (error);

    // The bridge outlives the amplifiers' sessions: they write to it as they end.
    std::unique_ptr<service::Bridge> bridge;
    service::EventHub events;
    service::AmpRoster amps (events);
    amps.setGroups (options.groups);

    for (auto& [text, choice] : given)
    {
        auto platform = createPlatform (choice);
        if (options.bridgePort >= 0)
        {
            bridge = std::make_unique<service::Bridge> (options.allowed);
            // Binding comes before the platform is wrapped and before anything is started, so a
            // port that cannot be had ends the call here.
            if (! bridge->bind (options.bridgeHost, options.bridgePort, error))
                return fail (error);
            platform = bridge->wrap (std::move (platform));
        }
        const auto serial = usbSerialOf (choice);
        amps.add (ampIdFor (text, serial), text, std::move (platform), serial);
        if (choice.kind == DeviceChoice::usb && choice.serial.empty() && ! serial.empty())
            choice.serial = serial; // so that --all does not serve it again
    }
    // With --all a missing member may still be plugged in later, so the check applies only to a
    // fixed set of amplifiers.
    for (const auto& g : options.groups)
        for (const auto& m : g.members)
            if (amps.member (m) == nullptr && ! options.all)
                return fail ("--group " + g.name + ": no amplifier " + m + " is served (ids: " + joined (amps.ids()) + ")");

    std::unique_ptr<UsbWatch> watch;
    // Declared before the hub so that it is destroyed after it; forgetOnBroker() below runs within
    // its lifetime too.
    service::MqttLibrary mqttLibrary;
    if (options.mqtt)
    {
        if (! options.passwordFile.empty())
        {
            // An empty result is an error, with the reason in `error`, so the service does not go
            // on with a blank password.
            options.broker.password = service::readSecretFile (options.passwordFile, error);
            if (options.broker.password.empty())
                return fail ("--mqtt-password-file: " + error);
        }
        // Checked here so that an unreadable file ends the call with its reason before the broker
        // is contacted.
        if (! options.broker.caFile.empty() && access (options.broker.caFile.c_str(), R_OK) != 0)
            return fail ("--mqtt-tls: " + options.broker.caFile + ": " + std::strerror (errno));
        if (! options.broker.password.empty() && options.broker.caFile.empty() && ! service::isLoopbackHost (options.broker.host))
            std::cout << "tzvctl serve: warning: the MQTT password goes to " << options.broker.host
                      << " unencrypted; use --mqtt-tls beyond this computer\n";
    }
    if (options.forget)
    {
        // Home Assistant forgets each amplifier served; nothing is served then.
        if (options.all)
            watch = std::make_unique<UsbWatch> (amps, given);
        // With --all the watch has already looked once in its constructor, so an empty roster
        // means that nothing was found that could be opened.
        if (amps.all().empty())
            return fail ("--mqtt-forget: no amplifier was found; give the one to forget with --device");
        // One failure does not end the round: the other amplifiers are still removed, and the exit
        // status is 1 if at least one failed.
        int failed = 0;
        for (auto* amp : amps.all())
        {
            const auto problem = service::mqtt::forgetOnBroker (options.broker, amp->id(), amp->core->nodeAddresses());
            if (problem.empty())
                std::cout << "tzvctl serve: " << amp->id() << ": removed from the MQTT broker and Home Assistant\n";
            else
                std::cerr << "tzvctl serve: " << amp->id() << ": " << problem << "\n";
            failed += problem.empty() ? 0 : 1;
        }
        return failed == 0 ? 0 : 1;
    }

    service::HttpApi api (amps, events, token);
    if (! api.bind (options.httpHost, options.httpPort, error))
        return fail (error);
    api.start();
    if (bridge != nullptr)
        bridge->start();
    // Uses boundPort() and not the option's port, because port 0 lets the system choose one. The
    // token is added after "#", a part of the address that a browser does not send to the server.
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
    for (auto* amp : amps.all())
        std::cout << "tzvctl serve: serving " << amp->id() << " (" << amp->state.facts().device << ")\n";
    std::unique_ptr<service::MqttHub> mqtt;
    if (options.mqtt)
    {
        std::cout << "tzvctl serve: MQTT broker " << options.broker.host << " port " << options.broker.brokerPort()
                  << (options.broker.caFile.empty() ? "" : " with TLS") << ", topics under " << options.broker.prefix
                  << "/\n";
        mqtt = std::make_unique<service::MqttHub> (amps, options.broker, TZV_VERSION);
    }
    std::cout.flush();
    // Comes after the list of served amplifiers above, because the watch prints its own line for
    // each one it adds.
    if (options.all)
        watch = std::make_unique<UsbWatch> (amps, given);

    // A backup or restore under way is cancelled first: the amplifier gets
    // its live state back before the service goes (10 s at the most).
    Stopping stopping (amps);
    // The lambda borrows stopSignals and stopping, which live past the join below. It only posts
    // begin(), since the timer and the cancelling belong on the message thread; if posting fails,
    // the loop is ended directly.
    std::thread stopper ([&stopSignals, &stopping] {
        int signal = 0;
        sigwait (&stopSignals, &signal);
        if (! juce::MessageManager::callAsync ([&stopping] { stopping.begin(); }))
            juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    stopper.join();
    // The watch and the hub use the roster, so they go while it still exists. The roster itself is
    // destroyed on return, and the bridge after it.
    watch.reset();
    mqtt.reset();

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
