// verify against a server that misbehaves: it must end every transfer, within its limits,
// and say what went wrong.
#include <gtest/gtest.h>

#include "cli/verify_command.h"
#include "cli/write_command.h"
#include "manifest/release_reader.h"
#include "manifest/served_check.h"
#include "testing/hostile_http_server.h"
#include "testing/served_tree.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::HostileHttpServer;
using testing_support::HostileRoute;
using testing_support::ReadFileBytes;
using testing_support::RunVerifyCommand;
using testing_support::ServedTree;
using testing_support::TempTree;
using testing_support::VerifyRun;

// A server of the tests' own that serves a small tree and its manifests, and for one file,
// upd/big.dat, what a test chooses.
class HostileCase {
  public:
    // Begins with a slash because it is the key of a route; the constructor writes the same file
    // to the tree without it, and the two have to stay in step.
    static constexpr const char* kPath = "/upd/big.dat";

    // The server answers from its routes, not from the folder. The tree exists to produce
    // manifests, so big.dat is written first, then the manifests that list it, and only then are
    // these read back and set as routes.
    explicit HostileCase(std::size_t length) : m_tree(m_folder.Root()), m_body(length, 'b') {
        m_tree.WriteFile("upd/big.dat", m_body);
        m_tree.WriteManifests(m_server.Url());
        const auto serve = [this](const std::string& path, const std::string& body) {
            m_server.SetRoute(path, {HostileRoute::serve, body, 0, 0});
        };
        for (const char* name : {"LuaGameVersion.ini", "0.json", "chess.json", "cards.json"}) {
            serve(std::string("/") + name, ReadFileBytes(m_tree.Path(name)));
        }
        // These bodies have to equal the files that ServedTree puts in its tree. Otherwise the
        // manifests would not match them, and the tests that expect exactly one difference would
        // see more.
        serve("/upd/readme.txt", "abc");
        serve("/upd/app/games/chess/main.lua", "abc");
        serve("/upd/app/games/chess/empty.dat", "");
        serve("/upd/app/games/cards/rules.txt", "two of a kind");
        // Served correctly at first; a test calls SetRoute again with kPath to put its own
        // behaviour in place.
        serve(kPath, m_body);
    }

    const std::string& Body() const { return m_body; }
    HostileHttpServer& Server() { return m_server; }
    std::string FileUrl() const { return m_server.Url() + kPath; }

  private:
    // Has to stay above m_tree, which is built on this folder's root; members are initialised in
    // the order of their declaration.
    TempTree m_folder;
    ServedTree m_tree;
    HostileHttpServer m_server;
    std::string m_body;
};

// Each case twice: for a file digested as it is received, and for one long enough to be
// digested on the threads of its own.
TEST(VerifyHostileTest, TransfersAreCutOffTimedOutAndRetried) {
    for (const std::uint64_t length : {std::uint64_t{4096}, kPooledBodyBytes + 4096}) {
        const std::string text = std::to_string(length);
        // The std::uint64_t in the last case is needed because an int cannot hold 1 << 40; the
        // value is the 1099511627776 of its message.
        const struct {
            const char* name;
            HostileRoute::Behaviour behaviour;
            // For wrongLength: the Content-Length, and how many bytes of the body are sent.
            std::uint64_t declared;
            // With a length of 4096, the short case announces 4096 bytes and sends 4000, so the
            // answer never becomes complete. The reverse, 4000 announced and 4096 sent, is a
            // complete answer of the wrong length and is not retried.
            std::size_t sent;
            // The beginning of the expected line. In the endless case a file of 4096 bytes is cut
            // off after 4097, as one byte too many already proves it too long.
            std::string difference;
            // How many requests the file gets: a retried one four.
            unsigned requests;
        } cases[] = {
            {"endless", HostileRoute::endless, 0, 0,
             "longer than its Length of " + text + " bytes: cut off after " +
                 std::to_string(length + 1),
             1},
            {"stall", HostileRoute::stall, 0, 0, "cannot be reached: timed out", 1},
            {"reset", HostileRoute::reset, 0, 0,
             "cannot be reached: the connection was dropped before the answer was complete", 4},
            {"sends less than announced", HostileRoute::wrongLength, length, length - 96,
             "cannot be reached: the connection was dropped before the answer was complete", 4},
            {"announces less than it sends", HostileRoute::wrongLength, length - 96, length,
             "its length is " + std::to_string(length - 96) + " bytes, but its Length is " + text,
             1},
            {"announces more than the Length", HostileRoute::wrongLength, length + 1, length + 1,
             "longer than its Length of " + text + " bytes: the server announces " +
                 std::to_string(length + 1),
             1},
            {"announces far more", HostileRoute::wrongLength, std::uint64_t{1} << 40, length,
             "longer than its Length of " + text + " bytes: the server announces 1099511627776", 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + text + " bytes");
            HostileCase hostile(length);
            HostileRoute route;
            route.behaviour = c.behaviour;
            // The bytes are right in every case; only the way they are delivered differs.
            route.body = hostile.Body();
            if (c.behaviour == HostileRoute::wrongLength) {
                // Cuts the body or extends it with the same 'b': for 4096 bytes the cases give
                // 4000, 4096 and 4097.
                route.body.resize(c.sent, 'b');
                route.declaredLength = c.declared;
            }
            hostile.Server().SetRoute(HostileCase::kPath, route);
            // The stall timeout is 30 seconds by default; 1 keeps the stall case short.
            const VerifyRun run =
                RunVerifyCommand(hostile.Server().Url(), {"--stall-timeout", "1"});
            EXPECT_EQ(run.code, kExitProblems) << run.errors;
            const std::vector<std::string> lines = run.Differences();
            ASSERT_EQ(lines.size(), 1u) << run.output;
            EXPECT_EQ(lines[0].rfind(hostile.FileUrl() + ": " + c.difference, 0), 0u) << lines[0];
            // Tells apart what is worth another try: a dropped connection is requested once and
            // then three times more, while a timeout or a wrong length is final after one request.
            EXPECT_EQ(hostile.Server().Requests(HostileCase::kPath), c.requests);
        }
    }
}

// A body cut off by a reset is fetched again and digested from its first byte: served as
// listed it matches, and with its last byte changed it does not.
TEST(VerifyHostileTest, ABodyThatIsResetIsDigestedAfreshWhenRetried) {
    for (const std::uint64_t length : {std::uint64_t{4096}, kPooledBodyBytes + 4096}) {
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (changed ? " bytes, changed" : " bytes"));
            HostileCase hostile(length);
            std::string body = hostile.Body();
            if (changed) {
                // The length stays the same, so only the digest can show the change.
                body.back() = 'c';
            }
            // The 2 is the number of requests that are reset; the third gets the whole body, hence
            // the 3 requests expected below.
            hostile.Server().SetRoute(HostileCase::kPath, {HostileRoute::resetFirst, body, 0, 2});
            const VerifyRun run = RunVerifyCommand(hostile.Server().Url());
            EXPECT_EQ(hostile.Server().Requests(HostileCase::kPath), 3u);
            if (!changed) {
                // Bytes of the two broken attempts left in the digest would make this intact body
                // differ.
                EXPECT_EQ(run.code, kExitSuccess) << run.output << run.errors;
                continue;
            }
            EXPECT_EQ(run.code, kExitProblems);
            const std::vector<std::string> lines = run.Differences();
            ASSERT_EQ(lines.size(), 1u) << run.output;
            EXPECT_EQ(lines[0].rfind(hostile.FileUrl() + ": its MD5 is ", 0), 0u) << lines[0];
        }
    }
}

TEST(VerifyHostileTest, AnswersOf5xxAreRetriedWithBackoff) {
    // The values on both sides of the limit: after 3 failures the fourth and last request
    // succeeds, after 4 that one fails as well.
    for (unsigned failures : {1u, 3u, 4u}) {
        SCOPED_TRACE(failures);
        HostileCase hostile(100);
        hostile.Server().SetRoute(HostileCase::kPath,
                                  {HostileRoute::unavailableFirst, hostile.Body(), 0, failures});
        const VerifyRun run = RunVerifyCommand(hostile.Server().Url());
        if (failures <= 3) {
            EXPECT_EQ(run.code, kExitSuccess) << run.output;
        } else {
            EXPECT_EQ(run.code, kExitProblems);
            EXPECT_EQ(run.Differences(),
                      std::vector<std::string>{hostile.FileUrl() + ": not served (HTTP 503)"});
        }
        // One request more than there are failures, but at most four: 2 for one failure, 4 for
        // three, and still 4 for four.
        EXPECT_EQ(hostile.Server().Requests(HostileCase::kPath), std::min(failures + 1, 4u));
    }
}

TEST(VerifyHostileTest, AVersionFileOrManifestAboveTheLimitIsRefusedUnread) {
    const std::string refusal =
        "longer than the limit of 1024 MiB for a version file or manifest; refused";
    // The same refusal has two outcomes: without the version file verify cannot run, while a
    // refused manifest is one difference among what can still be checked.
    for (const char* path : {"/LuaGameVersion.ini", "/chess.json"}) {
        SCOPED_TRACE(path);
        HostileCase hostile(100);
        // Announces one byte more than kMaxReleaseFileBytes but has only "x" to send, so the
        // refusal has to come from the announced length.
        hostile.Server().SetRoute(path,
                                  {HostileRoute::wrongLength, "x", kMaxReleaseFileBytes + 1, 0});
        const VerifyRun run = RunVerifyCommand(hostile.Server().Url());
        if (std::string(path) == "/LuaGameVersion.ini") {
            EXPECT_EQ(run.code, kExitFailure);
            EXPECT_NE(run.errors.find(refusal), std::string::npos) << run.errors;
        } else {
            EXPECT_EQ(run.code, kExitProblems);
            // The files that chess.json would have listed get no lines of their own.
            EXPECT_EQ(run.Differences(),
                      std::vector<std::string>{hostile.Server().Url() + path + ": " + refusal});
        }
        // Nothing past the announcement was waited for: the server sent one byte of it.
        EXPECT_EQ(hostile.Server().Requests(path), 1u);
    }
}

}  // namespace
