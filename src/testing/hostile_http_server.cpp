/*
 * Runs a loopback HTTP/1.1 server that can break the protocol in a chosen way for each path. The
 * acceptor thread hands each connection to a thread running Serve, which cuts requests out of the
 * received bytes and passes them to Answer. Answer picks the reply from the route and the number
 * of requests so far for that path, and its result decides whether the connection lives on. Routes
 * and counts are shared under m_mutex; m_bStopping is polled by the waiting loops, so that the
 * destructor can join the threads.
 */
#include "testing/hostile_http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace testing_support {

namespace {

// How often the threads look whether the server stops.
constexpr int kPollMilliseconds = 50;
// The most bytes of a request's head that are read.
constexpr std::size_t kMaxHead = 64 * 1024;

// Sends all of `bytes`; false when the client went away.
bool SendAll(int connection, std::string_view bytes) {
    // One send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
    // makes a closed connection an error result here; without it SIGPIPE would end the whole test
    // process.
    while (!bytes.empty()) {
        const ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// `headers` holds complete lines, each with its own CRLF; the CRLF added here is the empty line
// that ends the head.
std::string Head(const std::string& status, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n";
}

std::string LengthHeader(std::uint64_t length) {
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

}  // namespace

HostileHttpServer::HostileHttpServer() {
    // The port in the zeroed address is 0, which lets the system choose a free one; getsockname
    // then tells which. If a step fails, no acceptor thread is started and the port stays 0.
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "the test server cannot listen on 127.0.0.1";
        return;
    }
    m_nPort = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

HostileHttpServer::~HostileHttpServer() {
    // The order matters: only the acceptor adds to m_connections, so it is joined before the
    // vector is walked. The listener is closed last, when no thread polls it any more.
    m_bStopping = true;
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    for (std::thread& connection : m_connections) {
        connection.join();
    }
    close(m_listener);
}

std::string HostileHttpServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_nPort);
}

void HostileHttpServer::SetRoute(const std::string& path, const HostileRoute& route) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = route;
}

unsigned HostileHttpServer::Requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
}

void HostileHttpServer::Accept() {
    while (!m_bStopping) {
        pollfd wait{m_listener, POLLIN, 0};
        // The wait is bounded, so a stop is noticed within about 50 ms even when no client
        // connects.
        if (poll(&wait, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection >= 0) {
            m_connections.emplace_back([this, connection] { Serve(connection); });
        }
    }
}

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The Content-Length of a request whose head is `head`; 0 when it has none.
std::uint64_t DeclaredBodyLength(const std::string& head) {
    // The header name is matched without regard to case. The 17 skipped characters are the CRLF,
    // the name and the colon; strtoull passes over blanks itself, so "Content-Length: 12" gives
    // 12.
    const std::string lower = Lower(head);
    const std::size_t found = lower.find("\r\ncontent-length:");
    return found == std::string::npos ? 0 : std::strtoull(lower.c_str() + found + 17, nullptr, 10);
}

// Whether the request whose head is `head` waits for "100 Continue" before its body.
bool AsksToContinue(const std::string& head) {
    return Lower(head).find("\r\nexpect: 100-continue") != std::string::npos;
}

}  // namespace

bool HostileHttpServer::SkipBody(int connection, std::uint64_t length,
                                 std::string* received) const {
    // Part of the body may have arrived together with the head, so `received` is counted first and
    // the socket is read only for what is still lacking.
    while (received->size() < length && !m_bStopping) {
        pollfd wait{connection, POLLIN, 0};
        if (poll(&wait, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        received->append(buffer, static_cast<std::size_t>(got));
    }
    // With a length of 5 and 8 bytes received, 3 stay behind as the start of the next request.
    received->erase(0, std::min<std::uint64_t>(length, received->size()));
    return !m_bStopping;
}

void HostileHttpServer::Serve(int connection) {
    std::string received;
    // Each pass either reads more bytes, while no complete head is there, or answers one request.
    // Bytes beyond the current request stay in `received`, so requests sent back to back are
    // answered in order.
    while (!m_bStopping) {
        const std::size_t end = received.find("\r\n\r\n");
        if (end == std::string::npos) {
            pollfd wait{connection, POLLIN, 0};
            if (poll(&wait, 1, kPollMilliseconds) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            // A client that keeps sending without ever finishing its head is dropped once more
            // than kMaxHead bytes are held.
            if (got <= 0 || received.size() > kMaxHead) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // The request line is copied out before the erase below removes it from `received`.
        std::istringstream line(received.substr(0, received.find("\r\n")));
        const std::string head = received.substr(0, end);
        const std::uint64_t bodyLength = DeclaredBodyLength(head);
        received.erase(0, end + 4);
        // A client that waits for leave to send its body gets it, as from any server.
        if (AsksToContinue(head) && !SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n")) {
            break;
        }
        // A request's body (a PUT's) is read and skipped.
        if (!SkipBody(connection, bodyLength, &received)) {
            break;
        }
        std::string method;
        std::string path;
        line >> method >> path;
        if (!Answer(connection, method, path)) {
            break;
        }
    }
    // The socket is closed here for every way out of the loop. After a reset route this close is
    // what sends the RST.
    close(connection);
}

bool HostileHttpServer::Answer(int connection, const std::string& method, const std::string& path) {
    HostileRoute route;
    unsigned count = 0;
    bool known = false;
    {
        // The request is counted and its route copied under one lock; sending then goes on without
        // the lock, so a slow client blocks neither SetRoute nor other connections. Paths without
        // a route are counted too.
        std::lock_guard<std::mutex> lock(m_mutex);
        count = ++m_requests[path];
        const auto found = m_routes.find(path);
        known = found != m_routes.end();
        if (known) {
            route = found->second;
        }
    }
    const bool head = method == "HEAD";
    // Half is rounded down: a body of 5 bytes gives 2. A HEAD request gets the same head as a GET
    // but no body.
    const std::string_view half = std::string_view(route.body).substr(0, route.body.size() / 2);
    if (!known) {
        return SendAll(connection, Head("404 Not Found", LengthHeader(0)));
    }
    const auto serve = [&] {
        return SendAll(connection, Head("200 OK", LengthHeader(route.body.size()))) &&
               (head || SendAll(connection, route.body));
    };
    // Returns false in every case, so that Serve closes the connection and the linger setting
    // takes effect.
    const auto reset = [&] {
        if (SendAll(connection, Head("200 OK", LengthHeader(route.body.size()))) && !head) {
            SendAll(connection, half);
        }
        // Closing with a zero linger time sends RST instead of FIN.
        linger abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return false;
    };
    // The count already includes this request: with `failures` at 2, requests 1 and 2 fail and the
    // third is served.
    const bool failing = count <= route.failures;
    switch (route.behaviour) {
        case HostileRoute::unavailableFirst:
            // The empty 503 declares its length, so the client can retry on the same connection.
            return failing ? SendAll(connection, Head("503 Service Unavailable", LengthHeader(0)))
                           : serve();
        case HostileRoute::resetFirst:
            return failing ? reset() : serve();
        case HostileRoute::serve:
            return serve();
        case HostileRoute::endless: {
            // Without a Content-Length only the end of the connection ends the body, so even a
            // HEAD request closes it.
            if (!SendAll(connection, Head("200 OK", "Connection: close\r\n")) || head) {
                return false;
            }
            const std::string chunk(64 * 1024, 'x');
            while (!m_bStopping && SendAll(connection, chunk)) {
            }
            return false;
        }
        case HostileRoute::stall:
            if (SendAll(connection, Head("200 OK", LengthHeader(route.body.size()))) && !head &&
                SendAll(connection, half)) {
                WaitForClose(connection);
            }
            return false;
        case HostileRoute::reset:
            return reset();
        case HostileRoute::wrongLength:
            // With 10 declared and a body of 3 bytes, the client still expects 7 when the
            // connection closes.
            SendAll(connection,
                    Head("200 OK", LengthHeader(route.declaredLength) + "Connection: close\r\n"));
            if (!head) {
                SendAll(connection, route.body);
            }
            return false;
    }
    return false;
}

void HostileHttpServer::WaitForClose(int connection) const {
    while (!m_bStopping) {
        pollfd wait{connection, POLLIN, 0};
        // Bytes the client still sends are read and dropped; a result of 0 means it closed the
        // connection, a negative one that the connection failed.
        if (poll(&wait, 1, kPollMilliseconds) > 0) {
            char buffer[4096];
            if (recv(connection, buffer, sizeof buffer, 0) <= 0) {
                return;
            }
        }
    }
}

}  // namespace testing_support
