// The HTTP side of the service: the remote page, the token check and the
// routes of /api/v1, served by cpp-httplib on its own threads. Everything
// that touches the tree runs on the message thread through the core.
#pragma once

#include "service/AmpState.h"
#include "service/EventHub.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib { class Server; }

namespace service
{
class ServiceCore;

class HttpApi
{
public:
    HttpApi (ServiceCore& core, AmpState& state, EventHub& events, std::string token);
    ~HttpApi(); // stops the server

    // Binds host:port (port 0: any free port); false with an error text.
    bool bind (const std::string& host, int port, std::string& error);
    int boundPort() const noexcept { return port; }
    // Serves on a thread of its own until stop().
    void start();
    void stop();

    static constexpr size_t maxBodyBytes = 64 * 1024;
    static constexpr size_t maxEventClients = 16;
    static constexpr int confirmMs = 2000;
    static constexpr int settingsConfirmMs = 10000;

private:
    void addRoutes();

    ServiceCore& core;
    AmpState& state;
    EventHub& events;
    const std::string token;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
};
} // namespace service
