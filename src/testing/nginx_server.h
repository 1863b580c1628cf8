// A real web server for tests: nginx on 127.0.0.1, started by nginx_fixture.sh (see there),
// serving a folder into which each test puts a tree of its own.
#pragma once

#include <memory>
#include <string>

#include "testing/temp_tree.h"

namespace testing_support {

class NginxServer {
  public:
    // On Linux, starts nginx in a temporary folder of its own. Under Wine, which cannot
    // start it, uses the one that CTest's fixture started and named in the environment
    // variable TARNVEL_TEST_NGINX. Fails the test when there is none.
    NginxServer();
    // Stops the nginx that it started.
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Whether the server runs.
    bool Running() const { return !m_strUrl.empty(); }
    // The folder the server serves at Url(); a test makes its own below it.
    std::wstring Root() const { return m_strFolder + L"/www"; }
    // "http://127.0.0.1:<port>", without a slash at its end.
    const std::string& Url() const { return m_strUrl; }
    // "https://127.0.0.1:<port>": the same folder over https, with a certificate that the
    // server signed itself, which no client trusts.
    const std::string& HttpsUrl() const { return m_strHttpsUrl; }
    // The URL of a port on 127.0.0.1 on which nothing listened a moment ago.
    const std::string& ClosedUrl() const { return m_strClosedUrl; }

  private:
    // The folder of the fixture: its configuration, logs, url files and www.
    std::wstring m_strFolder;
    // Set when this object started nginx, which it then stops.
    std::unique_ptr<TempTree> m_ownFolder;
    std::string m_strUrl;
    std::string m_strHttpsUrl;
    std::string m_strClosedUrl;
};

}  // namespace testing_support
