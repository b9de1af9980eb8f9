// The HTTP side of the service: the remote page, the token check and the
// routes of /api/v1, served by cpp-httplib on its own threads. Everything
// that touches the tree runs on the message thread through the core.
#pragma once

#include "service/AmpRoster.h"
#include "service/EventHub.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace service
{
class HttpApi
{
public:
    HttpApi (AmpRoster& amps, EventHub& events, std::string token);
    ~HttpApi(); // stops the server

    // Binds host:port (port 0: any free port); false with an error text.
    bool bind (const std::string& host, int port, std::string& error);
    int boundPort() const noexcept { return port; }
    // Serves on a thread of its own until stop().
    void start();
    void stop();

    static constexpr size_t maxBodyBytes = 64 * 1024;
    static constexpr size_t maxArchiveBytes = 1024 * 1024;
    static constexpr int transferMs = 10 * 60 * 1000;
    static constexpr size_t maxEventClients = 16;
    static constexpr int confirmMs = 2000;
    static constexpr int settingsConfirmMs = 10000;

private:
    // A route of one amplifier: the request's captures after the amplifier's id.
    using AmpHandler = std::function<void (ServedAmp&, const httplib::Request&, httplib::Response&,
                                           const std::vector<std::string>& captures)>;
    // Serves /api/v1/amps/ID + tail, and /api/v1 + single for a service
    // with exactly one amplifier (409 naming the ids otherwise).
    void perAmp (const char* method, const std::string& single, const std::string& tail, AmpHandler handler);
    void addRoutes();
    void addAmpRoutes();
    void addGroupRoutes();

    AmpRoster& amps;
    EventHub& events;
    const std::string token;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
};
} // namespace service
