#include "cli/verify_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "cli/command_line.h"
#include "cli/write_command.h"
#include "framework/text.h"
#include "testing/hostile_http_server.h"
#include "testing/nginx_server.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::FindFreePort;
using testing_support::HostileHttpServer;
using testing_support::HostileRoute;
using testing_support::NginxServer;
using testing_support::ReadFileBytes;
using testing_support::ReferenceMd5;
using testing_support::TempTree;

struct Result {
    int code;
    std::string output;
    std::string errors;
};

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines but the summary.
std::vector<std::string> Differences(const Result& result) {
    std::vector<std::string> lines = Lines(result.output);
    if (!lines.empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string Md5(std::string_view bytes) {
    return Utf8FromWide(ReferenceMd5(bytes));
}

// A tree in upd/ whose manifests go beside it into the folder that a web server serves.
class ServedTree {
  public:
    ServedTree() {
        WriteFile("upd/readme.txt", "abc");
        WriteFile("upd/app/games/chess/main.lua", "abc");
        WriteFile("upd/app/games/chess/empty.dat", "");
        WriteFile("upd/app/games/cards/rules.txt", "two of a kind");
    }

    std::wstring Root() const { return m_tree.Root(); }
    std::wstring Path(const std::string& relative) const {
        return m_tree.Path(WideFromUtf8(relative));
    }
    void WriteFile(const std::string& relative, std::string_view bytes) const {
        m_tree.WriteFile(WideFromUtf8(relative), bytes);
    }
    void Remove(const std::string& relative) const {
        std::filesystem::remove(testing_support::FsPath(Path(relative)));
    }

    // Writes the manifests with `updateUrl` into the served folder.
    void WriteManifests(const std::string& updateUrl) const {
        WriteOptions options;
        options.folders = {m_tree.Path(L"upd")};
        options.outputFolder = m_tree.Root();
        options.url = WideFromUtf8(updateUrl);
        options.encoding = L"UTF-8";
        std::ostringstream output;
        std::ostringstream errors;
        ASSERT_EQ(RunWrite(options, output, errors), kExitSuccess) << errors.str();
    }

  private:
    TempTree m_tree;
};

// Runs verify with short timeouts, unless `options` choose their own.
Result Verify(const std::string& baseUrl, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {
        "tarnvel", "verify", baseUrl, "--encoding", "UTF-8", "--connect-timeout", "2"};
    if (std::find(options.begin(), options.end(), "--stall-timeout") == options.end()) {
        arguments.insert(arguments.end(), {"--stall-timeout", "2"});
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::ostringstream output;
    std::ostringstream errors;
    const int code = RunCommandLine(arguments, output, errors, false);
    return {code, output.str(), errors.str()};
}

// nginx serving a ServedTree whose manifests name the files on that server.
struct NginxCase {
    explicit NginxCase(const std::string& locations = "", const std::string& path = "")
        : server(tree.Root(), locations) {
        tree.WriteManifests(server.Url() + path);
    }
    ServedTree tree;
    NginxServer server;
};

TEST(VerifyCommandTest, EverythingInPlaceMatches) {
    NginxCase served;
    ASSERT_TRUE(served.server.Running());
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{}, {"--quick"}, {"-j", "1"}, {"-j", "16"}}) {
        const Result result = Verify(served.server.Url(), options);
        EXPECT_EQ(result.code, kExitSuccess) << result.output << result.errors;
        EXPECT_EQ(
            result.output,
            "No differences: " + served.server.Url() +
                " serves the 4 files of 3 manifests as listed" +
                (options.empty() || options[0] != "--quick" ? "" : " (lengths only: --quick)") +
                "\n");
        EXPECT_EQ(result.errors, "");
    }
    const Result quiet = Verify(served.server.Url() + "/", {"-q"});
    EXPECT_EQ(quiet.code, kExitSuccess);
    EXPECT_EQ(quiet.output, "");
}

TEST(VerifyCommandTest, EachWrongFileIsOneDifference) {
    const std::string abcMd5 = Md5("abc");
    const struct {
        const char* name;
        std::function<void(const ServedTree&)> change;
        // The difference of readme.txt, for a GET and for --quick; empty for none.
        std::string difference;
        std::string quickDifference;
    } cases[] = {
        {"missing", [](const ServedTree& t) { t.Remove("upd/readme.txt"); }, "missing (HTTP 404)",
         "missing (HTTP 404)"},
        {"truncated", [](const ServedTree& t) { t.WriteFile("upd/readme.txt", "ab"); },
         "its length is 2 bytes, but its Length is 3",
         "its length is 2 bytes, but its Length is 3"},
        {"changed", [](const ServedTree& t) { t.WriteFile("upd/readme.txt", "abd"); },
         "its MD5 is " + Md5("abd") + ", but its FileMD5 is " + abcMd5, ""},
        {"longer", [](const ServedTree& t) { t.WriteFile("upd/readme.txt", "abcdef"); },
         "longer than its Length of 3 bytes: the server announces 6",
         "its length is 6 bytes, but its Length is 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NginxCase served;
        ASSERT_TRUE(served.server.Running());
        c.change(served.tree);
        const std::string url = served.server.Url() + "/upd/readme.txt";
        const Result result = Verify(served.server.Url());
        EXPECT_EQ(result.code, kExitProblems) << result.output << result.errors;
        EXPECT_EQ(Differences(result), std::vector<std::string>{url + ": " + c.difference});
        EXPECT_EQ(Lines(result.output).back(),
                  "1 difference between what " + served.server.Url() +
                      " serves and its manifests, 4 files of 3 manifests");
        const Result quick = Verify(served.server.Url(), {"--quick"});
        if (c.quickDifference.empty()) {
            EXPECT_EQ(quick.code, kExitSuccess) << quick.output;
        } else {
            EXPECT_EQ(quick.code, kExitProblems);
            EXPECT_EQ(Differences(quick), std::vector<std::string>{url + ": " + c.quickDifference});
        }
    }
}

TEST(VerifyCommandTest, AManifestThatDoesNotMatchTheVersionFileIsADifference) {
    NginxCase served;
    ASSERT_TRUE(served.server.Running());
    // Another line end changes the bytes, not what the manifest lists.
    std::string chess = ReadFileBytes(served.tree.Path("chess.json"));
    chess.replace(chess.find("\r\n"), 2, "\n");
    served.tree.WriteFile("chess.json", chess);
    const std::string index = ReadFileBytes(served.tree.Path("LuaGameVersion.ini"));
    const std::size_t at = index.find("KindID_2=chess");
    ASSERT_NE(at, std::string::npos) << index;
    const std::string listed = index.substr(index.find("MD5_2=", at) + 6, 32);

    const Result result = Verify(served.server.Url());
    EXPECT_EQ(result.code, kExitProblems) << result.errors;
    EXPECT_EQ(
        Differences(result),
        std::vector<std::string>{served.server.Url() + "/chess.json: its MD5 is " + Md5(chess) +
                                 ", but MD5_2 of LuaGameVersion.ini is " + listed});

    served.tree.Remove("cards.json");
    const Result missing = Verify(served.server.Url());
    EXPECT_EQ(missing.code, kExitProblems);
    const std::vector<std::string> lines = Differences(missing);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         served.server.Url() + "/cards.json: missing (HTTP 404)"),
              1)
        << missing.output;
}

TEST(VerifyCommandTest, RedirectsAreFollowedUpToALimit) {
    // The manifests name the files below /old/, which the server moved to /.
    NginxCase moved(
        "    location /old/ { rewrite ^/old/(.*)$ /$1 permanent; }\n"
        "    location /loop/ { rewrite ^/loop/(.*)$ /loop/$1 redirect; }",
        "/old");
    ASSERT_TRUE(moved.server.Running());
    const Result followed = Verify(moved.server.Url() + "/old");
    EXPECT_EQ(followed.code, kExitSuccess) << followed.output << followed.errors;

    moved.tree.WriteManifests(moved.server.Url() + "/loop");
    const Result loop = Verify(moved.server.Url());
    EXPECT_EQ(loop.code, kExitProblems);
    const std::vector<std::string> lines = Differences(loop);
    ASSERT_EQ(lines.size(), 4u) << loop.output;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind(moved.server.Url() + "/loop/upd/", 0), 0u) << line;
        EXPECT_NE(line.find(": cannot be reached: too many redirects"), std::string::npos) << line;
    }
}

TEST(VerifyCommandTest, AServerThatIsDownCannotBeVerified) {
    NginxCase served;
    ASSERT_TRUE(served.server.Running());
    const std::string url = served.server.Url();
    served.server.Stop();
    const Result result = Verify(url);
    EXPECT_EQ(result.code, kExitFailure);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind("tarnvel: cannot verify " + url + ": " + url +
                                      "/LuaGameVersion.ini: cannot be reached: no connection",
                                  0),
              0u)
        << result.errors;
}

TEST(VerifyCommandTest, FilesOnAServerThatIsDownCannotBeReached) {
    ServedTree tree;
    NginxServer server(tree.Root());
    ASSERT_TRUE(server.Running());
    const std::string down = "http://127.0.0.1:" + std::to_string(FindFreePort());
    tree.WriteManifests(down);
    const Result result = Verify(server.Url(), {"-j", "4"});
    EXPECT_EQ(result.code, kExitProblems);
    const std::vector<std::string> lines = Differences(result);
    ASSERT_EQ(lines.size(), 4u) << result.output;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind(down + "/upd/", 0), 0u) << line;
        EXPECT_NE(line.find(": cannot be reached: no connection"), std::string::npos) << line;
    }
}

TEST(VerifyCommandTest, NamesAreRequestedAsClientsRequestThem) {
    ServedTree tree;
    tree.WriteFile("upd/my notes \xE4\xB8\xAD.txt", "space and a Chinese name");
    tree.WriteFile("upd/what#is.txt", "a fragment sign");
    NginxServer server(tree.Root());
    ASSERT_TRUE(server.Running());
    tree.WriteManifests(server.Url());
    const Result result = Verify(server.Url());
    EXPECT_EQ(result.code, kExitProblems) << result.errors;
    // The client asks for what# leaves: /upd/what, which is not there.
    EXPECT_EQ(Differences(result),
              std::vector<std::string>{server.Url() + "/upd/what#is.txt: missing (HTTP 404)"});
    EXPECT_EQ(Lines(result.errors),
              std::vector<std::string>{"tarnvel: warning: " + server.Url() +
                                       "/upd/what#is.txt: clients cannot fetch this file as "
                                       "named: in a URL \"#\" begins a fragment, \"?\" a query "
                                       "and \"%\" an escape; rename it"});
}

TEST(VerifyCommandTest, TheOutputFolderMustHoldTheServedManifests) {
    NginxCase served;
    ASSERT_TRUE(served.server.Running());
    TempTree local;
    for (const char* name : {"LuaGameVersion.ini", "0.json", "chess.json", "cards.json"}) {
        local.WriteFile(WideFromUtf8(name), ReadFileBytes(served.tree.Path(name)));
    }
    const std::string folder = Utf8FromWide(local.Root());
    EXPECT_EQ(Verify(served.server.Url(), {"-o", folder}).code, kExitSuccess);

    local.WriteFile(L"cards.json", "{}");
    std::filesystem::remove(testing_support::FsPath(local.Path(L"0.json")));
    const Result result = Verify(served.server.Url(), {"-o", folder});
    EXPECT_EQ(result.code, kExitProblems);
    std::vector<std::string> lines = Differences(result);
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2u) << result.output;
    EXPECT_EQ(
        lines[0].rfind(served.server.Url() + "/0.json: " + folder + "/0.json cannot be read: ", 0),
        0u)
        << lines[0];
    const std::size_t cards = ReadFileBytes(served.tree.Path("cards.json")).size();
    EXPECT_EQ(lines[1], served.server.Url() + "/cards.json: differs from " + folder +
                            "/cards.json (" + std::to_string(cards) + " bytes served, 2 there)");

    EXPECT_EQ(Verify(served.server.Url(), {"-o", folder + "/none"}).code, kExitFailure);
}

TEST(VerifyCommandTest, WrongCommandLinesDoNotRun) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"ftp://127.0.0.1/"},
                                               {"upd"},
                                               {"http://127.0.0.1/", "--encoding", "NO-SUCH-ONE"},
                                               {"http://127.0.0.1/", "-j", "0"},
                                               {"http://127.0.0.1/", "-q", "--progress"}}) {
        std::vector<std::string> full = {"tarnvel", "verify"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        std::ostringstream output;
        std::ostringstream errors;
        EXPECT_EQ(RunCommandLine(full, output, errors, false), kExitFailure) << arguments[0];
        EXPECT_EQ(output.str(), "");
        EXPECT_EQ(errors.str().rfind("tarnvel: ", 0), 0u) << errors.str();
    }
}

// A server of our own that serves the manifests of a small tree and, for one file, what a
// test chooses.
class HostileCase {
  public:
    static constexpr const char* kPath = "/upd/big.dat";

    explicit HostileCase(std::size_t length = 4096) : m_body(length, 'b') {
        m_tree.WriteFile("upd/big.dat", m_body);
        m_tree.WriteManifests(m_server.Url());
        for (const char* name : {"/LuaGameVersion.ini", "/0.json"}) {
            HostileRoute route;
            route.body = ReadFileBytes(m_tree.Path(name + 1));
            m_server.SetRoute(name, route);
        }
        for (const char* name : {"/upd/readme.txt", "/upd/app/games/chess/main.lua"}) {
            m_server.SetRoute(name, {HostileRoute::serve, "abc", 0, 0});
        }
        m_server.SetRoute("/upd/app/games/chess/empty.dat", {});
        m_server.SetRoute(kPath, {HostileRoute::serve, m_body, 0, 0});
        m_server.SetRoute("/upd/app/games/cards/rules.txt",
                          {HostileRoute::serve, "two of a kind", 0, 0});
        for (const char* name : {"/chess.json", "/cards.json"}) {
            m_server.SetRoute(name,
                              {HostileRoute::serve, ReadFileBytes(m_tree.Path(name + 1)), 0, 0});
        }
    }

    const std::string& Body() const { return m_body; }
    HostileHttpServer& Server() { return m_server; }
    std::string FileUrl() const { return m_server.Url() + kPath; }

  private:
    ServedTree m_tree;
    HostileHttpServer m_server;
    std::string m_body;
};

TEST(VerifyCommandTest, AHostileServerIsCutOffTimedOutAndRetried) {
    // The file's Length is 4096.
    constexpr std::uint64_t kLength = 4096;
    const struct {
        const char* name;
        HostileRoute::Behaviour behaviour;
        // For wrongLength: the Content-Length, and how many bytes of the body are sent.
        std::uint64_t declared;
        std::size_t sent;
        std::string difference;
        // How many requests the file gets: a retried one four.
        unsigned requests;
    } cases[] = {
        {"endless", HostileRoute::endless, 0, 0,
         "longer than its Length of 4096 bytes: cut off after 4097", 1},
        {"stall", HostileRoute::stall, 0, 0, "cannot be reached: timed out", 1},
        {"reset", HostileRoute::reset, 0, 0,
         "cannot be reached: the connection was dropped before the answer was complete", 4},
        {"sends less than announced", HostileRoute::wrongLength, kLength, 4000,
         "cannot be reached: the connection was dropped before the answer was complete", 4},
        {"announces less than it sends", HostileRoute::wrongLength, 4000, kLength,
         "its length is 4000 bytes, but its Length is 4096", 1},
        {"announces more than the Length", HostileRoute::wrongLength, kLength + 1, kLength + 1,
         "longer than its Length of 4096 bytes: the server announces 4097", 1},
        {"announces far more", HostileRoute::wrongLength, std::uint64_t{1} << 40, kLength,
         "longer than its Length of 4096 bytes: the server announces 1099511627776", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileCase hostile(kLength);
        HostileRoute route;
        route.behaviour = c.behaviour;
        route.body = hostile.Body();
        if (c.behaviour == HostileRoute::wrongLength) {
            route.body.resize(c.sent, 'b');
            route.declaredLength = c.declared;
        }
        hostile.Server().SetRoute(HostileCase::kPath, route);
        const Result result = Verify(hostile.Server().Url(), {"--stall-timeout", "1"});
        EXPECT_EQ(result.code, kExitProblems) << result.errors;
        const std::vector<std::string> lines = Differences(result);
        ASSERT_EQ(lines.size(), 1u) << result.output;
        EXPECT_EQ(lines[0].rfind(hostile.FileUrl() + ": " + c.difference, 0), 0u) << lines[0];
        EXPECT_EQ(hostile.Server().Requests(HostileCase::kPath), c.requests);
    }
}

TEST(VerifyCommandTest, AnswersOf5xxAreRetriedWithBackoff) {
    for (unsigned failures : {1u, 3u, 4u}) {
        SCOPED_TRACE(failures);
        HostileCase hostile;
        hostile.Server().SetRoute(HostileCase::kPath,
                                  {HostileRoute::unavailableFirst, hostile.Body(), 0, failures});
        const Result result = Verify(hostile.Server().Url());
        if (failures <= 3) {
            EXPECT_EQ(result.code, kExitSuccess) << result.output;
        } else {
            EXPECT_EQ(result.code, kExitProblems);
            EXPECT_EQ(Differences(result),
                      std::vector<std::string>{hostile.FileUrl() + ": not served (HTTP 503)"});
        }
        EXPECT_EQ(hostile.Server().Requests(HostileCase::kPath), std::min(failures + 1, 4u));
    }
}

TEST(VerifyCommandTest, AVersionFileOrManifestAboveTheLimitIsRefusedUnread) {
    for (const char* path : {"/LuaGameVersion.ini", "/chess.json"}) {
        SCOPED_TRACE(path);
        HostileCase hostile;
        hostile.Server().SetRoute(path,
                                  {HostileRoute::wrongLength, "x", kMaxServedManifestBytes + 1, 0});
        const Result result = Verify(hostile.Server().Url());
        const std::string refusal =
            "longer than the limit of 1024 MiB for a version file or "
            "manifest; refused";
        if (std::string(path) == "/LuaGameVersion.ini") {
            EXPECT_EQ(result.code, kExitFailure);
            EXPECT_NE(result.errors.find(refusal), std::string::npos) << result.errors;
        } else {
            EXPECT_EQ(result.code, kExitProblems);
            EXPECT_EQ(Differences(result),
                      std::vector<std::string>{hostile.Server().Url() + path + ": " + refusal});
        }
    }
}

}  // namespace
