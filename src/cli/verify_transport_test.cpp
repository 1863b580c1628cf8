// verify's transport options: the certificate check of https, --insecure, --connect-timeout.
#include <gtest/gtest.h>

#include <string>

#include "cli/exit_code.h"
#include "testing/nginx_server.h"
#include "testing/served_tree.h"

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using testing_support::NginxServer;
using testing_support::RunVerifyCommand;
using testing_support::ServedTree;
using testing_support::VerifyRun;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(VerifyTransportTest, HttpsIsCheckedAgainstTheCertificateUnlessInsecure) {
    NginxServer server;
    ASSERT_TRUE(server.Running());
    ServedTree tree(server.Root());
    const std::string url = server.HttpsUrl() + "/" + tree.Name();
    tree.WriteManifests(url);

    // The server's certificate is signed by itself: nobody vouches for it.
    const VerifyRun refused = RunVerifyCommand(url);
    EXPECT_EQ(refused.code, kExitFailure) << refused.output << refused.errors;
    EXPECT_TRUE(
        Contains(refused.errors, url + "/LuaGameVersion.ini: cannot be reached: TLS failed"))
        << refused.errors;
    EXPECT_FALSE(Contains(refused.output, "No differences")) << refused.output;

    const VerifyRun insecure = RunVerifyCommand(url, {"--insecure"});
    EXPECT_EQ(insecure.code, kExitSuccess) << insecure.output << insecure.errors;
    EXPECT_EQ(insecure.output,
              "No differences: " + url + " serves the 4 files of 3 manifests as listed\n");
    ASSERT_EQ(insecure.ErrorLines().size(), 1u) << insecure.errors;
    EXPECT_TRUE(Contains(insecure.errors, "warning: --insecure")) << insecure.errors;

    // --insecure says so even when everything else is quiet.
    const VerifyRun quiet = RunVerifyCommand(url, {"--insecure", "-q"});
    EXPECT_EQ(quiet.code, kExitSuccess) << quiet.errors;
    EXPECT_EQ(quiet.output, "");
    EXPECT_TRUE(Contains(quiet.errors, "warning: --insecure")) << quiet.errors;
}

#ifndef _WIN32
// A listening socket whose queue of connections is full and never drained: the kernel drops
// further handshakes, so a connection to it neither opens nor fails until the client gives up.
class UnansweredPort {
  public:
    UnansweredPort() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        // A queue of length 0 still holds one connection; two fill it whatever the kernel.
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~UnansweredPort() {
        for (int filler : m_fillers) {
            ::close(filler);
        }
        ::close(m_listener);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    bool Listening() const { return m_port != 0; }

  private:
    int m_listener = -1;
    int m_fillers[2] = {-1, -1};
    unsigned m_port = 0;
};

TEST(VerifyTransportTest, AConnectionThatNeverOpensEndsAtTheConnectTimeout) {
    UnansweredPort port;
    ASSERT_TRUE(port.Listening());
    // The stall timeout is far longer: only the connect timeout can end this run in time.
    const VerifyRun run =
        RunVerifyCommand(port.Url(), {"--connect-timeout", "1", "--stall-timeout", "3600"});
    EXPECT_EQ(run.code, kExitFailure) << run.output << run.errors;
    EXPECT_TRUE(
        Contains(run.errors, port.Url() + "/LuaGameVersion.ini: cannot be reached: timed out"))
        << run.errors;
}
#endif

}  // namespace
