// An amplifier's MQTT link in this process against a real mosquitto started
// by the test: the broker's thread, the message thread and the link's own
// thread meet here, so the sanitizer builds see them too.
#include "link/VirtualAmplifier.h"
#include "service/MqttLink.h"
#include "tests/LoopbackPort.h"
#include "tests/MessageLoop.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <csignal>
#include <fstream>
#include <mutex>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// mosquitto on a loopback port, anonymous, keeping nothing across restarts.
class Broker
{
public:
    // Members are built in declaration order, so the port and the config file exist before this
    // body runs. The destructor body stops the broker before the config file is deleted.
    Broker() : port (freeLoopbackPort())
    {
        // A mosquitto started as root switches to the account named in its config, so the test
        // names the account it runs under itself.
        const auto* user = getpwuid (getuid());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before start() launches a process that reads it.
        std::ofstream (config.getFile().getFullPathName().toStdString())
            << "user " << (user != nullptr ? user->pw_name : "root") << "\nlistener " << port
            << " 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n";
        running = start();
    }
    ~Broker() { stop(); }

    // True once it takes connections.
    bool start()
    {
        // The parent keeps the child's pid for stop(), then polls the port. If the child can't run
        // mosquitto, nothing listens there, so the polling runs out and start() returns false.
        pid = fork();
        if (pid == 0)
        {
            const auto path = config.getFile().getFullPathName().toStdString();
            execl ("/usr/sbin/mosquitto", "mosquitto", "-c", path.c_str(), (char*) nullptr);
            // Reached only when execl fails. _exit ends the child without running the test
            // process's exit handlers or flushing its copied buffers a second time.
            _exit (127);
        }
        // Ready once it takes connections.
        for (int i = 0; i < 200; ++i)
        {
            // Each try uses a new socket, because a socket whose connect failed can't portably be
            // used again.
            const int s = socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons ((uint16_t) port);
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            const bool up = connect (s, (sockaddr*) &a, sizeof (a)) == 0;
            close (s);
            if (up)
                return true;
            // 200 tries with 20 ms between them give the broker about 4 seconds to come up.
            usleep (20000);
        }
        return false;
    }
    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            // Waiting for the exit means the old process has let go of the port before start() is
            // called again. Setting pid to -1 then makes a second stop(), such as the
            // destructor's, do nothing.
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    const int port;
    // Holds the result of the constructor's start() only; later stop() and start() calls leave it
    // as it was.
    bool running = false;

private:
    juce::TemporaryFile config { ".conf" };
    pid_t pid = -1;
};

// A client that records every message under tzv/ and can publish.
class Observer
{
public:
    explicit Observer (int port)
    {
        // The observer passes itself as user data, since the callbacks are C function pointers and
        // their lambdas can't capture. The true asks for a clean session, so the broker keeps no
        // subscriptions for it between connections.
        client = mosquitto_new ("observer", true, this);
        mosquitto_int_option (client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // Subscribing here rather than once after connecting repeats the subscription on each
        // reconnection, which a clean session needs.
        mosquitto_connect_callback_set (client, [] (mosquitto* c, void*, int rc) {
            if (rc == 0)
                mosquitto_subscribe (c, nullptr, "tzv/#", 1);
        });
        // Runs on mosquitto's network thread. The payload has a length but no terminator and is
        // freed after the callback, so it is copied by size under the lock.
        mosquitto_message_callback_set (client, [] (mosquitto*, void* self, const mosquitto_message* m) {
            auto& o = *static_cast<Observer*> (self);
            std::lock_guard<std::mutex> guard (o.lock);
            o.heard.emplace_back (m->topic, std::string (static_cast<const char*> (m->payload), (size_t) m->payloadlen));
        });
        mosquitto_connect (client, "127.0.0.1", port, 30);
        mosquitto_loop_start (client);
    }
    ~Observer()
    {
        // The order matters: loop_stop without force waits for the network thread, which ends only
        // after a disconnect, and the client may be destroyed only once that thread is gone.
        mosquitto_disconnect (client);
        mosquitto_loop_stop (client, false);
        mosquitto_destroy (client);
    }
    void publish (const std::string& topic, const std::string& payload)
    {
        // Sent with QoS 1 and not retained, so a client that subscribes later isn't handed an old
        // command.
        mosquitto_publish (client, nullptr, topic.c_str(), (int) payload.size(), payload.data(), 1, false);
    }
    // The last payload heard on the topic, empty when none.
    std::string last (const std::string& topic)
    {
        std::lock_guard<std::mutex> guard (lock);
        // Searches from the newest entry back. An empty payload gives the same result as no
        // message at all.
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->first == topic)
                return it->second;
        return {};
    }
    void forget()
    {
        std::lock_guard<std::mutex> guard (lock);
        heard.clear();
    }

private:
    mosquitto* client = nullptr;
    std::mutex lock;
    // Kept in order of arrival and shared between the network thread and the test, so it is
    // touched only under the lock.
    std::vector<std::pair<std::string, std::string>> heard;
};

struct MqttLinkFixture : ::testing::Test
{
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs; resetting
        // a link that was never made does nothing.
        ASSERT_TRUE (broker.running) << "mosquitto did not start";
        // The link hears the amplifier from its first answer, as in the service.
        served = &roster.add ("amp1", "virtual", createVirtualPlatform (amp));
        settings.host = "127.0.0.1";
        settings.port = broker.port;
        link = std::make_unique<service::MqttLink> (settings, *served, "0.0.1");
        ASSERT_TRUE (pumpUntil ([this] { return served->state.facts().online; }, 10000));
        // Seeing this message also proves that the observer's own subscription works, so the tests
        // can rely on it to hear what follows.
        ASSERT_TRUE (pumpUntil ([this] { return observer.last ("tzv/amp1/availability") == "online"; }, 10000));
    }
    void TearDown() override { link.reset(); }

    // Member order is a rule here: the library comes first and goes last, the broker precedes the
    // observer that needs its port, and the link is destroyed before the amplifier it refers to.
    service::MqttLibrary library;
    Broker broker;
    Observer observer { broker.port };
    service::EventHub events;
    service::AmpRoster roster { events };
    std::shared_ptr<VirtualAmplifier> amp = std::make_shared<VirtualAmplifier> (1, "LINKED");
    service::ServedAmp* served = nullptr;
    service::MqttSettings settings;
    std::unique_ptr<service::MqttLink> link;
};
} // namespace

TEST_F (MqttLinkFixture, CommandsAreConfirmedAndBadOnesAnsweredAndAStopSaysOffline)
{
    const std::string gain = "tzv/amp1/node/channel/1/xover/gain";
    observer.publish ("tzv/amp1/gain/A/set", "2.5");
    // The value comes back in the amplifier's own line format: 2.5 is padded to five characters as
    // " +2.5", hence the two spaces after the f.
    EXPECT_TRUE (pumpUntil ([&] { return observer.last (gain) == "/channel/1/xover/gain f  +2.5"; }));
    EXPECT_TRUE (amp->stateLines().contains ("/channel/1/xover/gain f  +2.5"));

    observer.publish ("tzv/amp1/gain/A/set", "12.5");
    EXPECT_TRUE (pumpUntil ([&] { return observer.last ("tzv/amp1/error").find ("out of range") != std::string::npos; }));
    // A wrong gain message could still be on its way, and its absence can't be waited for, so the
    // test allows some time before checking that nothing changed.
    pumpMessages (200);
    EXPECT_EQ (observer.last (gain), "/channel/1/xover/gain f  +2.5");
    EXPECT_TRUE (amp->stateLines().contains ("/channel/1/xover/gain f  +2.5"));

    link.reset();
    EXPECT_TRUE (pumpUntil ([&] { return observer.last ("tzv/amp1/availability") == "offline"; }));
}

TEST_F (MqttLinkFixture, ABrokerThatRestartsGetsEverythingAgain)
{
    // A gain set before the restart gives a recognisable value to look for afterwards.
    observer.publish ("tzv/amp1/gain/B/set", "-4");
    ASSERT_TRUE (pumpUntil ([&] { return observer.last ("tzv/amp1/node/channel/2/xover/gain") == "/channel/2/xover/gain f  -4.0"; }));
    // With persistence off, the broker forgets its retained messages here, so whatever is found
    // after the restart was published again.
    broker.stop();
    pumpMessages (500);
    ASSERT_TRUE (broker.start());
    // A new observer starts with an empty record, so messages heard before the restart can't
    // satisfy the checks below.
    Observer fresh (broker.port);
    EXPECT_TRUE (pumpUntil ([&] {
        return fresh.last ("tzv/amp1/availability") == "online"
               && fresh.last ("tzv/amp1/node/channel/2/xover/gain") == "/channel/2/xover/gain f  -4.0"
               && fresh.last ("tzv/amp1/state").find ("\"gain_b\":-4.0") != std::string::npos;
    }, 8000));
}
