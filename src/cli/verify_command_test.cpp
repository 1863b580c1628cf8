/*
 * Runs the verify command against a local nginx server and checks its exit code, output and error
 * lines, largely as exact text. A typical test puts a small tree of files below the server's root,
 * writes manifests that name those files by URL, and then changes a file, a manifest or the URLs
 * so that what is served and what is listed part ways. Order matters: files written before
 * WriteManifests are listed as they stand, and a change made after it is what verify has to
 * report. Two such trees never share state, since each test, or each case of a test, sets up its
 * own server.
 */
#include "cli/verify_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "cli/write_command.h"
#include "framework/text.h"
#include "manifest/served_check.h"
#include "testing/nginx_server.h"
#include "testing/reference_md5.h"
#include "testing/served_tree.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::NginxServer;
using testing_support::ReadFileBytes;
using testing_support::ReferenceMd5;
using testing_support::RunVerifyCommand;
using testing_support::ServedTree;
using testing_support::TempTree;
using testing_support::VerifyRun;

// The expected digest comes from the testing helper rather than from verify itself; it is a wide
// string, so it is converted before being joined to the UTF-8 lines.
std::string Md5(std::string_view bytes) {
    return Utf8FromWide(ReferenceMd5(bytes));
}

// nginx serving a tree of its own, whose manifests name the files on that server below
// `path` ("/old" to go through a redirect).
struct NginxCase {
    // The tree needs the server's root, so `server` has to be constructed first; `url` needs both
    // and is therefore set in the body.
    explicit NginxCase(const std::string& path = "") : tree(server.Root()) {
        // `url` leaves `path` out on purpose: with "/old" the manifests name the files below old/,
        // while the folder itself can still be reached directly.
        url = server.Url() + "/" + tree.Name();
        tree.WriteManifests(url + path);
    }
    // Must stay declared above `tree`: members are initialised in declaration order, and they are
    // destroyed in reverse, so the tree goes while the server object still exists.
    NginxServer server;
    ServedTree tree;
    // The URL of the tree's folder.
    std::string url;
};

TEST(VerifyCommandTest, EverythingInPlaceMatches) {
    NginxCase served;
    // An ASSERT, so that a server that did not start ends the test here instead of showing up
    // below as a series of connection errors.
    ASSERT_TRUE(served.server.Running());
    // The empty list is a run with the defaults; 1 is strictly one transfer after another, and 16
    // is more than the 4 files and 3 manifests together.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{}, {"--quick"}, {"-j", "1"}, {"-j", "16"}}) {
        // The emptiness check comes first because options[0] does not exist for the default run.
        const bool quick = !options.empty() && options[0] == "--quick";
        const VerifyRun run = RunVerifyCommand(served.url, options);
        EXPECT_EQ(run.code, kExitSuccess) << run.output << run.errors;
        EXPECT_EQ(run.output, "No differences: " + served.url +
                                  " serves the 4 files of 3 manifests as listed" +
                                  (quick ? " (lengths only: --quick)" : "") + "\n");
        // Without --progress or anything to warn about, the error stream has to stay empty.
        EXPECT_EQ(run.errors, "");
    }
    // The base URL ends in a slash here and in none of the runs above; both forms have to work.
    const VerifyRun quiet = RunVerifyCommand(served.url + "/", {"-q"});
    EXPECT_EQ(quiet.code, kExitSuccess);
    EXPECT_EQ(quiet.output, "");
}

TEST(VerifyCommandTest, EachWrongFileIsOneDifference) {
    const struct {
        const char* name;
        std::function<void(const ServedTree&)> change;
        // The difference of readme.txt, for a GET and for --quick; empty for none.
        std::string difference;
        // Empty for "changed" alone: "abd" is as long as "abc", and the headers show only a
        // length. "longer" has two wordings, since a GET stops at the announced 6 bytes while
        // --quick simply compares 6 with 3.
        std::string quickDifference;
    } cases[] = {
        {"missing", [](const ServedTree& t) { t.Remove("upd/readme.txt"); }, "missing (HTTP 404)",
         "missing (HTTP 404)"},
        {"truncated", [](const ServedTree& t) { t.WriteFile("upd/readme.txt", "ab"); },
         "its length is 2 bytes, but its Length is 3",
         "its length is 2 bytes, but its Length is 3"},
        {"changed", [](const ServedTree& t) { t.WriteFile("upd/readme.txt", "abd"); },
         "its MD5 is " + Md5("abd") + ", but its FileMD5 is " + Md5("abc"), ""},
        {"longer", [](const ServedTree& t) { t.WriteFile("upd/readme.txt", "abcdef"); },
         "longer than its Length of 3 bytes: the server announces 6",
         "its length is 6 bytes, but its Length is 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and tree for each case, so that no change carries over into the next.
        NginxCase served;
        ASSERT_TRUE(served.server.Running());
        // Made after NginxCase has written the manifests, which therefore still list the three
        // bytes "abc".
        c.change(served.tree);
        const std::string file = served.url + "/upd/readme.txt";
        const VerifyRun run = RunVerifyCommand(served.url);
        EXPECT_EQ(run.code, kExitProblems) << run.output << run.errors;
        // Comparing the whole list also proves that the three untouched files are not reported.
        EXPECT_EQ(run.Differences(), std::vector<std::string>{file + ": " + c.difference});
        // The summary counts every file checked, not just the wrong one, and uses the singular for
        // 1 difference.
        EXPECT_EQ(run.OutputLines().back(), "1 difference between what " + served.url +
                                                " serves and its manifests, 4 files of 3 "
                                                "manifests");
        const VerifyRun quick = RunVerifyCommand(served.url, {"--quick"});
        if (c.quickDifference.empty()) {
            EXPECT_EQ(quick.code, kExitSuccess) << quick.output;
        } else {
            EXPECT_EQ(quick.code, kExitProblems);
            EXPECT_EQ(quick.Differences(),
                      std::vector<std::string>{file + ": " + c.quickDifference});
        }
    }
}

// Files long enough to be digested on threads of their own, more of them than are
// digested side by side, each of other bytes: every one gets its own digest, with one
// transfer or several at once.
TEST(VerifyCommandTest, LongFilesAreDigestedEachOnItsOwn) {
    NginxServer server;
    ASSERT_TRUE(server.Running());
    ServedTree tree(server.Root());
    // Well past kPooledBodyBytes, so that the bodies take the path meant for long files.
    const std::size_t length = 2 * kPooledBodyBytes + 1000;
    std::vector<std::string> bodies;
    for (int i = 0; i < 5; ++i) {
        std::string body(length, '\0');
        // The seed differs per file and is never zero, which matters because the shifts and XORs
        // below would turn a zero state into zeros for ever. Each round maps different states to
        // different states, so the five sequences are never in the same state at the same
        // position.
        std::uint32_t state = 2463534242u + i;
        for (char& byte : body) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Keeps the low 8 bits of the 32-bit state.
            byte = static_cast<char>(state);
        }
        tree.WriteFile("upd/long" + std::to_string(i) + ".dat", body);
        // Moved only after the file is written. `bodies` keeps what the manifests list, for the
        // expected digests further down.
        bodies.push_back(std::move(body));
    }
    const std::string url = server.Url() + "/" + tree.Name();
    // Has to come before the two changes below, so that the manifests describe all five files
    // intact.
    tree.WriteManifests(url);
    std::string changed = bodies[1];
    // Flips the lowest bit of the last byte: the length stays the same, so only a digest that
    // reaches the very end of the body notices.
    changed.back() ^= 1;
    tree.WriteFile("upd/long1.dat", changed);
    // One byte short, which has to be reported as a wrong length and not as a wrong MD5.
    tree.WriteFile("upd/long3.dat", bodies[3].substr(0, length - 1));
    // With 3 the five long files have to wait for one another; with 8 all of them can be under way
    // at once.
    for (const char* jobs : {"1", "3", "8"}) {
        SCOPED_TRACE(jobs);
        const VerifyRun run = RunVerifyCommand(url, {"-j", jobs});
        EXPECT_EQ(run.code, kExitProblems) << run.errors;
        // The same two entries in the same order are expected for every job count, so the result
        // may not depend on which transfer ends first.
        EXPECT_EQ(run.Differences(),
                  (std::vector<std::string>{
                      url + "/upd/long1.dat: its MD5 is " + Md5(changed) + ", but its FileMD5 is " +
                          Md5(bodies[1]),
                      url + "/upd/long3.dat: its length is " + std::to_string(length - 1) +
                          " bytes, but its Length is " + std::to_string(length)}));
    }
}

// --format json: one object with the totals and each difference's kind, path, URL and line,
// the exit code as in text; nothing else on stdout.
TEST(VerifyCommandTest, JsonFormatGivesTheDifferencesAndTheTotals) {
    NginxCase served;
    ASSERT_TRUE(served.server.Running());
    const VerifyRun same = RunVerifyCommand(served.url, {"--format", "json"});
    EXPECT_EQ(same.code, kExitSuccess) << same.output << same.errors;
    // parse throws if anything but white space follows the object, so a stray line of text on the
    // output fails the test here.
    const nlohmann::json none = nlohmann::json::parse(same.output);
    EXPECT_EQ(none["base_url"], served.url);
    EXPECT_EQ(none["quick"], false);
    EXPECT_EQ(none["manifests"], 3);
    EXPECT_EQ(none["files"], 4);
    // An empty array rather than null or an absent key, so that a reader can loop over it without
    // a special case.
    EXPECT_EQ(none["differences"], nlohmann::json::array());
    EXPECT_EQ(none["count"], 0);

    served.tree.Remove("upd/readme.txt");
    // Three bytes replace three bytes, which makes the kind md5_differs rather than one about the
    // length.
    served.tree.WriteFile("upd/app/games/chess/main.lua", "abd");
    // -q silences a run without differences; with some, the object is still printed.
    const VerifyRun run = RunVerifyCommand(served.url, {"--format", "json", "-q"});
    EXPECT_EQ(run.code, kExitProblems) << run.output << run.errors;
    const nlohmann::json two = nlohmann::json::parse(run.output);
    EXPECT_EQ(two["count"], 2);
    ASSERT_EQ(two["differences"].size(), 2u) << run.output;
    // Indexed by path because the test does not rely on the order of the array.
    std::map<std::string, nlohmann::json> byPath;
    for (const nlohmann::json& difference : two["differences"]) {
        byPath[difference["path"]] = difference;
    }
    // This reference stays valid when the lookup of the chess file follows, since a std::map does
    // not move its elements.
    const nlohmann::json& missing = byPath["readme.txt"];
    EXPECT_EQ(missing["kind"], "not_served");
    EXPECT_EQ(missing["url"], served.url + "/upd/readme.txt");
    EXPECT_EQ(missing["text"], served.url + "/upd/readme.txt: missing (HTTP 404)");
    const nlohmann::json& changed = byPath["app/games/chess/main.lua"];
    EXPECT_EQ(changed["kind"], "md5_differs");
    EXPECT_EQ(changed["url"], served.url + "/upd/app/games/chess/main.lua");
    // The text format gives the same lines.
    const VerifyRun text = RunVerifyCommand(served.url);
    std::vector<std::string> lines = text.Differences();
    std::vector<std::string> jsonLines = {missing["text"], changed["text"]};
    // Both lists are sorted, so only the wording of the lines is compared, not their order.
    std::sort(lines.begin(), lines.end());
    std::sort(jsonLines.begin(), jsonLines.end());
    EXPECT_EQ(lines, jsonLines);
    const VerifyRun quick = RunVerifyCommand(served.url, {"--format", "json", "--quick"});
    EXPECT_EQ(nlohmann::json::parse(quick.output)["quick"], true);
}

TEST(VerifyCommandTest, AManifestThatDoesNotMatchTheVersionFileIsADifference) {
    NginxCase served;
    ASSERT_TRUE(served.server.Running());
    // Another line end changes the bytes, not what the manifest lists.
    std::string chess = ReadFileBytes(served.tree.Path("chess.json"));
    // Replaces the first line end only, which makes the file one byte shorter. If there were no
    // "\r\n", find would return npos and replace would throw, so the test cannot go on with an
    // unchanged manifest.
    chess.replace(chess.find("\r\n"), 2, "\n");
    served.tree.WriteFile("chess.json", chess);
    const std::string index = ReadFileBytes(served.tree.Path("LuaGameVersion.ini"));
    const std::size_t at = index.find("KindID_2=chess");
    ASSERT_NE(at, std::string::npos) << index;
    // Skips the 6 characters of "MD5_2=" and takes the 32 hex digits after them. The search starts
    // at the KindID_2 entry, so text further up cannot match.
    const std::string listed = index.substr(index.find("MD5_2=", at) + 6, 32);

    const VerifyRun run = RunVerifyCommand(served.url);
    EXPECT_EQ(run.code, kExitProblems) << run.errors;
    // Just one line: the files that the changed chess.json lists are still compared, and they
    // match.
    EXPECT_EQ(run.Differences(),
              std::vector<std::string>{served.url + "/chess.json: its MD5 is " + Md5(chess) +
                                       ", but MD5_2 of LuaGameVersion.ini is " + listed});

    // The changed chess.json is still in place, so its line comes back as well; that is why the
    // missing manifest is counted below instead of the whole list being compared.
    served.tree.Remove("cards.json");
    const std::vector<std::string> lines = RunVerifyCommand(served.url).Differences();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), served.url + "/cards.json: missing (HTTP 404)"), 1);
}

TEST(VerifyCommandTest, RedirectsAreFollowedUpToALimit) {
    // The manifests name the files below old/, which the server redirects to the folder.
    NginxCase moved("/old");
    ASSERT_TRUE(moved.server.Running());
    // The base URL goes through old/ too, so the version file and the manifests are redirected
    // just like the files they list.
    const VerifyRun followed = RunVerifyCommand(moved.url + "/old");
    EXPECT_EQ(followed.code, kExitSuccess) << followed.output << followed.errors;

    // Below loop/, each request is sent on to itself.
    moved.tree.WriteManifests(moved.url + "/loop");
    // The base URL is the plain folder, so the version file and manifests arrive and the loop hits
    // only the files. That makes it kExitProblems, not kExitFailure.
    const VerifyRun loop = RunVerifyCommand(moved.url);
    EXPECT_EQ(loop.code, kExitProblems);
    const std::vector<std::string> lines = loop.Differences();
    ASSERT_EQ(lines.size(), 4u) << loop.output;
    for (const std::string& line : lines) {
        // rfind with position 0 can match only at the very start, so this is a "begins with" test.
        // The line has to show the URL as the manifest lists it.
        EXPECT_EQ(line.rfind(moved.url + "/loop/upd/", 0), 0u) << line;
        EXPECT_NE(line.find(": cannot be reached: too many redirects"), std::string::npos) << line;
    }
}

TEST(VerifyCommandTest, AServerThatIsDownCannotBeVerified) {
    NginxServer server;
    ASSERT_TRUE(server.Running());
    const std::string down = server.ClosedUrl();
    const VerifyRun run = RunVerifyCommand(down);
    // Without the version file there is nothing to compare, so this is a failure to run and not a
    // difference; the output stays empty.
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.output, "");
    // Only the beginning is compared, which leaves room for further detail after "no connection".
    EXPECT_EQ(run.errors.rfind("tarnvel: cannot verify " + down + ": " + down +
                                   "/LuaGameVersion.ini: cannot be reached: no connection",
                               0),
              0u)
        << run.errors;
}

TEST(VerifyCommandTest, FilesOnAServerThatIsDownCannotBeReached) {
    NginxServer server;
    ASSERT_TRUE(server.Running());
    ServedTree tree(server.Root());
    // The manifests themselves come from the running server, but the URLs in them lead to the
    // closed one. Verify therefore gets as far as the files and reports each of the 4, unlike in
    // the test above.
    tree.WriteManifests(server.ClosedUrl());
    const VerifyRun run = RunVerifyCommand(server.Url() + "/" + tree.Name(), {"-j", "4"});
    EXPECT_EQ(run.code, kExitProblems);
    const std::vector<std::string> lines = run.Differences();
    ASSERT_EQ(lines.size(), 4u) << run.output;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind(server.ClosedUrl() + "/upd/", 0), 0u) << line;
        EXPECT_NE(line.find(": cannot be reached: no connection"), std::string::npos) << line;
    }
}

TEST(VerifyCommandTest, NamesAreRequestedAsClientsRequestThem) {
    NginxServer server;
    ASSERT_TRUE(server.Running());
    ServedTree tree(server.Root());
    // The space and the bytes above 0x7F have to be escaped in the request. No difference is
    // expected for this file, so the request must find it.
    tree.WriteFile("upd/my notes \xE4\xB8\xAD.txt", "space and a Chinese name");
    tree.WriteFile("upd/what#is.txt", "a fragment sign");
    const std::string url = server.Url() + "/" + tree.Name();
    tree.WriteManifests(url);
    const VerifyRun run = RunVerifyCommand(url);
    EXPECT_EQ(run.code, kExitProblems) << run.errors;
    // The client asks for what "#" leaves: upd/what, which is not there.
    EXPECT_EQ(run.Differences(),
              std::vector<std::string>{url + "/upd/what#is.txt: missing (HTTP 404)"});
    // The whole error stream is one warning: "#" gets it, while the space and the Chinese name do
    // not, since escaping them is enough.
    EXPECT_EQ(run.ErrorLines(),
              std::vector<std::string>{"tarnvel: warning: " + url +
                                       "/upd/what#is.txt: clients cannot fetch this file as "
                                       "named: in a URL \"#\" begins a fragment, \"?\" a query "
                                       "and \"%\" an escape; rename it"});
}

TEST(VerifyCommandTest, TheOutputFolderMustHoldTheServedManifests) {
    NginxCase served;
    ASSERT_TRUE(served.server.Running());
    TempTree local;
    // The version file and the three manifests, copied byte for byte, are all that the folder
    // needs; the listed files are not compared with it.
    for (const char* name : {"LuaGameVersion.ini", "0.json", "chess.json", "cards.json"}) {
        local.WriteFile(WideFromUtf8(name), ReadFileBytes(served.tree.Path(name)));
    }
    const std::string folder = Utf8FromWide(local.Root());
    EXPECT_EQ(RunVerifyCommand(served.url, {"-o", folder}).code, kExitSuccess);

    // Still valid JSON, but 2 bytes long, the "2 there" of the message below. The served manifest
    // remains intact, so the difference comes from the comparison alone.
    local.WriteFile(L"cards.json", "{}");
    std::filesystem::remove(testing_support::FsPath(local.Path(L"0.json")));
    const VerifyRun run = RunVerifyCommand(served.url, {"-o", folder});
    EXPECT_EQ(run.code, kExitProblems);
    std::vector<std::string> lines = run.Differences();
    // After sorting, 0.json comes before cards.json because '0' sorts before 'c', which fixes what
    // lines[0] and lines[1] are.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2u) << run.output;
    const std::string in = Utf8FromWide(local.Path(L"0.json"));
    EXPECT_EQ(lines[0].rfind(served.url + "/0.json: " + in + " cannot be read: ", 0), 0u)
        << lines[0];
    const std::size_t cards = ReadFileBytes(served.tree.Path("cards.json")).size();
    EXPECT_EQ(lines[1], served.url + "/cards.json: differs from " +
                            Utf8FromWide(local.Path(L"cards.json")) + " (" + std::to_string(cards) +
                            " bytes served, 2 there)");

    // A folder that does not exist stops the run, whereas one manifest missing from an existing
    // folder, as above, is a difference.
    EXPECT_EQ(RunVerifyCommand(served.url, {"-o", folder + "/none"}).code, kExitFailure);
}

// No server is started. The first loop takes an unknown encoding, zero transfers and two options
// that contradict each other; the second takes another scheme, no scheme and an empty URL, whose
// message ends right after the colon and space.
TEST(VerifyCommandTest, WrongCommandLinesDoNotRun) {
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--encoding", "NO-SUCH-ONE"}, {"-j", "0"}, {"-q", "--progress"}}) {
        const VerifyRun run = RunVerifyCommand("http://127.0.0.1/", options);
        EXPECT_EQ(run.code, kExitFailure) << options[0];
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors.rfind("tarnvel: ", 0), 0u) << run.errors;
    }
    for (const char* url : {"ftp://127.0.0.1/", "upd", ""}) {
        const VerifyRun run = RunVerifyCommand(url);
        EXPECT_EQ(run.code, kExitFailure) << url;
        EXPECT_EQ(run.errors, std::string("tarnvel: not an http or https URL: ") + url + "\n");
    }
}

// `url`, an "http://" URL, with the user information `credentials` ("user:pass").
std::string WithCredentials(const std::string& url, const std::string& credentials) {
    return "http://" + credentials + "@" + url.substr(std::string("http://").size());
}

// A password in the base URL or in the manifests' URLs is never printed: the messages show
// "user:***@" where it stood.
TEST(VerifyCommandTest, PasswordsInUrlsAreNeverPrinted) {
    NginxServer server;
    ASSERT_TRUE(server.Running());
    ServedTree tree(server.Root());
    const std::string url = server.Url() + "/" + tree.Name();
    tree.WriteManifests(WithCredentials(url, "ops:s3cret"));
    // Shortened after the manifests were written, so that a difference is printed with a file's
    // URL in it; a run without differences would show only the base URL.
    tree.WriteFile("upd/readme.txt", "ab");
    const VerifyRun run = RunVerifyCommand(WithCredentials(url, "ops:s3cret"));
    EXPECT_EQ(run.code, kExitProblems) << run.output << run.errors;
    EXPECT_EQ(run.Differences(),
              std::vector<std::string>{WithCredentials(url, "ops:***") +
                                       "/upd/readme.txt: its length is 2 bytes, but its Length "
                                       "is 3"});
    // The summary repeats the base URL, a second place where the password has to be masked.
    EXPECT_EQ(run.OutputLines().back(), "1 difference between what " +
                                            WithCredentials(url, "ops:***") +
                                            " serves and its manifests, 4 files of 3 manifests");
    const std::string down = WithCredentials(server.ClosedUrl(), "ops:s3cret");
    // Takes the path on which verify cannot run; its message on the error stream holds the base
    // URL twice.
    const VerifyRun failed = RunVerifyCommand(down);
    EXPECT_EQ(failed.code, kExitFailure);
    const std::string shown = WithCredentials(server.ClosedUrl(), "ops:***");
    EXPECT_EQ(failed.errors.rfind("tarnvel: cannot verify " + shown + ": " + shown +
                                      "/LuaGameVersion.ini: cannot be reached",
                                  0),
              0u)
        << failed.errors;
    // Searches output and errors of both runs for the bare password, which also covers text that
    // the exact comparisons above do not reach.
    for (const VerifyRun* each : {&run, &failed}) {
        EXPECT_EQ((each->output + each->errors).find("s3cret"), std::string::npos)
            << each->output << each->errors;
    }
}

}  // namespace
