// A real web server for tests: nginx on 127.0.0.1 on a free port, serving a folder, with its
// configuration, logs and temporary files in a folder of its own (Linux).
#pragma once

#include <string>
#include <sys/types.h>

#include "testing/temp_tree.h"

namespace testing_support {

class NginxServer {
  public:
    // Starts nginx serving `root`, with `locations` (nginx configuration text) inside its
    // server block. Fails the test when it cannot start within ten seconds.
    explicit NginxServer(const std::wstring& root, const std::string& locations = "");
    // Stops it, if it still runs.
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Whether it started.
    bool Running() const { return m_pid > 0; }
    // "http://127.0.0.1:<port>", without a slash at its end.
    std::string Url() const;
    // Stops the server and waits for it, at most ten seconds before it is killed.
    void Stop();

  private:
    // Starts nginx on `port`; returns whether it accepts connections there.
    bool StartOn(int port, const std::wstring& root, const std::string& locations);

    TempTree m_folder;
    pid_t m_pid = -1;
    int m_nPort = 0;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FindFreePort();

// Whether a connection to 127.0.0.1:`port` is accepted now.
bool AcceptsConnections(int port);

}  // namespace testing_support
