#include "testing/nginx_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "framework/text.h"

namespace testing_support {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(10);

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Waits for `pid` to end until `deadline`; returns whether it ended.
bool WaitForExit(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || ended < 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

int FindFreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    int port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool AcceptsConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool accepted =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

NginxServer::NginxServer(const std::wstring& root, const std::string& locations) {
    // Another program may take the port between the search and nginx's start: then the
    // next one is tried.
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
        StartOn(FindFreePort(), root, locations);
    }
    if (m_pid <= 0) {
        ADD_FAILURE() << "nginx did not start; its error log is in "
                      << Utf8FromWide(m_folder.Path(L"error.log"));
    }
}

NginxServer::~NginxServer() {
    Stop();
}

std::string NginxServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_nPort);
}

bool NginxServer::StartOn(int port, const std::wstring& root, const std::string& locations) {
    const std::string folder = Utf8FromWide(m_folder.Root());
    const std::string config = folder + "/nginx.conf";
    {
        std::ofstream out(config, std::ios::binary | std::ios::trunc);
        // One process, in the foreground, as the user who runs the tests.
        out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << folder << "/nginx.pid;\n"
            << "error_log " << folder << "/error.log warn;\n"
            << "events { worker_connections 256; }\n"
            << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
            << "  client_body_temp_path " << folder << "/body;\n"
            << "  proxy_temp_path " << folder << "/proxy;\n"
            << "  fastcgi_temp_path " << folder << "/fastcgi;\n"
            << "  uwsgi_temp_path " << folder << "/uwsgi;\n"
            << "  scgi_temp_path " << folder << "/scgi;\n"
            << "  keepalive_requests 1000000;\n"
            << "  server {\n    listen 127.0.0.1:" << port << ";\n"
            << "    root " << Utf8FromWide(root) << ";\n"
            << locations << "\n  }\n}\n";
    }
    const std::string errorLog = folder + "/error.log";
    const pid_t pid = fork();
    if (pid == 0) {
        const char* arguments[] = {"nginx",        "-p", folder.c_str(),   "-c",
                                   config.c_str(), "-e", errorLog.c_str(), nullptr};
        execvp("nginx", const_cast<char**>(arguments));
        execv("/usr/sbin/nginx", const_cast<char**>(arguments));
        _exit(127);
    }
    if (pid < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (AcceptsConnections(port)) {
            m_pid = pid;
            m_nPort = port;
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

void NginxServer::Stop() {
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    if (!WaitForExit(m_pid, std::chrono::steady_clock::now() + kStopLimit)) {
        ADD_FAILURE() << "nginx did not stop within ten seconds; it is killed";
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

}  // namespace testing_support
