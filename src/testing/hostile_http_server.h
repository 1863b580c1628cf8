// A small HTTP server for tests that misbehaves on purpose, as a broken or hostile server
// does, on 127.0.0.1 on a free port (Linux). Each connection has a thread of its own; all
// of them end when the server goes away.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HostileRoute {
    enum Behaviour {
        // 200 with the body and its Content-Length; the connection is kept alive.
        serve,
        // 200 without a Content-Length, then bytes until the client goes away.
        endless,
        // 200 with the body's Content-Length, half the body, then nothing: the connection
        // stays open, silent, until the client goes away.
        stall,
        // 200 with the body's Content-Length, half the body, then a reset (RST).
        reset,
        // 200 announcing `declaredLength` bytes, then the body, then the connection closes.
        wrongLength,
        // 503 to the first `failures` requests, then as serve.
        unavailableFirst,
        // As reset to the first `failures` requests, then as serve.
        resetFirst,
    };
    Behaviour behaviour = serve;
    std::string body;
    std::uint64_t declaredLength = 0;
    unsigned failures = 0;
};

class HostileHttpServer {
  public:
    // Listens; every path answers 404 until SetRoute gives it a route.
    HostileHttpServer();
    ~HostileHttpServer();
    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    // "http://127.0.0.1:<port>", without a slash at its end.
    std::string Url() const;
    // Answers requests for `path` (beginning with "/") as `route` says.
    void SetRoute(const std::string& path, const HostileRoute& route);
    // How many requests for `path` came.
    unsigned Requests(const std::string& path) const;

  private:
    void Accept();
    void Serve(int connection);
    // Answers one request for `path`; returns whether the connection may serve another.
    bool Answer(int connection, const std::string& method, const std::string& path);
    // Reads the `length` bytes of a request's body from `received` and then `connection`,
    // and drops them; what follows them stays in `received`. Returns false when the client
    // went away.
    bool SkipBody(int connection, std::uint64_t length, std::string* received) const;
    // Waits until the client closes `connection` or the server stops.
    void WaitForClose(int connection) const;

    int m_listener = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, HostileRoute> m_routes;
    std::map<std::string, unsigned> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}  // namespace testing_support
