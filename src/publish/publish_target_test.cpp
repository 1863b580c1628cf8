// Every kind of target against its real server: a folder, nginx's and Apache's WebDAV, and
// S3 on Ceph's RADOS Gateway. Each test keeps to a prefix of its own on the shared servers.
#include "publish/publish_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "framework/text.h"
#include "publish/folder_target.h"
#include "publish/s3_target.h"
#include "publish/webdav_target.h"
#include "testing/nginx_server.h"
#include "testing/reference_md5.h"
#include "testing/script_server.h"
#include "testing/temp_tree.h"

namespace {

using namespace testing_support;

// The servers, started once for the suite.
struct CServers {
    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<ScriptServer> apache;
    std::unique_ptr<ScriptServer> ceph;
    std::unique_ptr<TempTree> folder;
};
// Set by SetUpTestSuite and cleared by TearDownTestSuite. It is global because the lambdas in
// kKinds capture nothing and have no other way to reach the servers.
CServers* g_servers = nullptr;

// Brings the wide digest of ReferenceMd5 into the narrow lower-case form that ETags have, so the
// two can be compared as strings.
std::string Lower(std::wstring text) {
    std::string lower = Utf8FromWide(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// One kind of target, with the folder that its server serves where the test can read it.
struct CTargetKind {
    // Also the last part of the test's name, and what DeleteRemovesOnlyThatFile compares with
    // "S3".
    const char* name;
    // The target with the base `prefix`.
    std::unique_ptr<CPublishTarget> (*open)(const std::string& prefix);
    // The folder that holds the served files, or empty where the test cannot read them (S3).
    std::wstring (*served)();
};

// Retries begin after 10 milliseconds, so that a passing failure of a server costs the suite
// little time.
CHttpOptions FastRetries() {
    CHttpOptions options;
    options.nFirstBackoffMilliseconds = 10;
    return options;
}

// The lambdas capture nothing, so they convert to plain function pointers. They read g_servers
// only when called, which lets this table be initialised before the servers exist.
const CTargetKind kKinds[] = {
    {"Folder",
     [](const std::string& prefix) -> std::unique_ptr<CPublishTarget> {
         // The target is rooted in the prefix's own folder, so a file lies at Root()/prefix/path,
         // where ExpectServed looks for it.
         const std::wstring root = g_servers->folder->MakeDir(WideFromUtf8(prefix));
         return std::make_unique<CFolderTarget>(root);
     },
     [] { return g_servers->folder->Root(); }},
    {"Nginx",
     [](const std::string& prefix) -> std::unique_ptr<CPublishTarget> {
         return std::make_unique<CWebDavTarget>(g_servers->nginx->Url() + "/" + prefix,
                                                std::nullopt, FastRetries());
     },
     [] { return g_servers->nginx->Root(); }},
    {"Apache",
     [](const std::string& prefix) -> std::unique_ptr<CPublishTarget> {
         return std::make_unique<CWebDavTarget>(g_servers->apache->Url() + "/" + prefix,
                                                std::nullopt, FastRetries());
     },
     [] { return g_servers->apache->Folder() + L"/www"; }},
    {"S3",
     [](const std::string& prefix) -> std::unique_ptr<CPublishTarget> {
         const ScriptServer& ceph = *g_servers->ceph;
         // The empty last member of the location is the ACL, so objects get the bucket's default.
         return std::make_unique<CS3Target>(
             CS3Location{ceph.Url(), ceph.Told(L"bucket"), prefix, "us-east-1", {}},
             CAwsCredentials{ceph.Told(L"access-key"), ceph.Told(L"secret-key"), {}},
             FastRetries());
     },
     [] { return std::wstring(); }},
};

// Runs each test once for each entry of kKinds. The servers are shared by the whole suite, while
// the prefix, the target and the local files are new for each test.
class PublishTargetTest : public ::testing::TestWithParam<CTargetKind> {
  protected:
    static void SetUpTestSuite() {
        g_servers = new CServers;
        g_servers->nginx = std::make_unique<NginxServer>();
        g_servers->apache = std::make_unique<ScriptServer>(ScriptServer::apache);
        g_servers->ceph = std::make_unique<ScriptServer>(ScriptServer::ceph);
        g_servers->folder = std::make_unique<TempTree>();
    }
    static void TearDownTestSuite() {
        delete g_servers;
        g_servers = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test uses m_target
        // while it is still null.
        ASSERT_TRUE(g_servers->nginx->Running() && g_servers->apache->Running() &&
                    g_servers->ceph->Running());
        // A name of its own keeps a test from seeing what another one left on the same server.
        m_prefix = UniqueName();
        m_target = GetParam().open(m_prefix);
    }

    // A local file holding `content`.
    std::wstring Local(std::string_view content) {
        // The counter gives each call within a test a new name, file0 and then file1, so a later
        // file does not overwrite an earlier one.
        return m_local.WriteFile(L"file" + std::to_wstring(m_nFiles++), content);
    }

    // Checks that the target serves exactly `content` at `path`: by its bytes where the
    // test can read the served folder, by its length and ETag (the MD5) on S3.
    void ExpectServed(const std::string& path, const std::string& content) {
        SCOPED_TRACE(path);
        const CTargetResult stat = m_target->Stat(path);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(stat.m_outcome, CTargetResult::done) << stat.m_strMessage;
        EXPECT_EQ(stat.m_nSize, content.size());
        const std::wstring served = GetParam().served();
        if (served.empty()) {
            // Equal MD5s stand in for equal bytes here, since there is no folder to read the
            // object from.
            EXPECT_EQ(stat.m_strETag, Lower(ReferenceMd5(content)));
        } else {
            EXPECT_EQ(ReadFileBytes(served + L"/" + WideFromUtf8(m_prefix + "/" + path)), content);
        }
    }

    void ExpectMissing(const std::string& path) {
        const CTargetResult stat = m_target->Stat(path);
        EXPECT_EQ(stat.m_outcome, CTargetResult::missing) << path << ": " << stat.m_strMessage;
    }

    std::string m_prefix;
    std::unique_ptr<CPublishTarget> m_target;
    TempTree m_local;
    int m_nFiles = 0;
};

TEST_P(PublishTargetTest, PutMakesMissingFoldersAndReplaces) {
    // Over a megabyte, so that the body goes out in many pieces (and curl asks to continue).
    const std::string large = RandomBytes(3 * 1024 * 1024 + 17, 7);
    // Nothing exists below the new prefix yet, so this one Put has to make game, data and deep.
    const CTargetResult first = m_target->Put("game/data/deep/a.pak", Local(large));
    ASSERT_EQ(first.m_outcome, CTargetResult::done) << first.m_strMessage;
    ExpectServed("game/data/deep/a.pak", large);

    // With the MD5 that the bytes have, which the targets that can check it have checked.
    const CTargetResult second =
        m_target->Put("game/data/deep/a.pak", Local("short now"), Lower(ReferenceMd5("short now")));
    ASSERT_EQ(second.m_outcome, CTargetResult::done) << second.m_strMessage;
    // The new body has 9 bytes and the old one 3145745, so a remainder of the old file would show
    // in the length as well as in the bytes.
    ExpectServed("game/data/deep/a.pak", "short now");

    // A file of no bytes must still exist afterwards: Stat has to answer done with length 0, not
    // missing.
    const CTargetResult empty = m_target->Put("game/empty.txt", Local(""));
    ASSERT_EQ(empty.m_outcome, CTargetResult::done) << empty.m_strMessage;
    ExpectServed("game/empty.txt", "");
}

// Each name is also its file's content, so a file that landed under another name shows in the
// bytes. The names hold characters that mean something in a URL, and UTF-8 beyond ASCII in both
// folder and file. The "%" in "100%.txt" must travel as "%25", or it would be read as the start of
// an escape.
TEST_P(PublishTargetTest, NamesThatNeedEncodingArriveAsTheyAre) {
    for (const std::string path :
         {"a b/c+d&e.txt", "\xE4\xB8\xAD\xE6\x96\x87/\xE6\x96\x87\xE4\xBB\xB6.lua", "x/100%.txt"}) {
        const CTargetResult put = m_target->Put(path, Local(path));
        ASSERT_EQ(put.m_outcome, CTargetResult::done) << put.m_strMessage;
        ExpectServed(path, path);
    }
}

TEST_P(PublishTargetTest, CopyOnTheTargetIntoMissingFolders) {
    const std::string content = RandomBytes(100000, 3);
    ASSERT_EQ(m_target->Put("v1/game/a.pak", Local(content)).m_outcome, CTargetResult::done);
    const CTargetResult copied = m_target->Copy("v1/game/a.pak", "v2/game/sub/a.pak");
    ASSERT_EQ(copied.m_outcome, CTargetResult::done) << copied.m_strMessage;
    ExpectServed("v2/game/sub/a.pak", content);
    // The source has to be there still; a move would have passed the check before this one.
    ExpectServed("v1/game/a.pak", content);

    // A copy replaces what is there.
    ASSERT_EQ(m_target->Put("v1/game/b.pak", Local("other")).m_outcome, CTargetResult::done);
    // The destination holds 100000 bytes at this point, and 5 have to take their place.
    ASSERT_EQ(m_target->Copy("v1/game/b.pak", "v2/game/sub/a.pak").m_outcome, CTargetResult::done);
    ExpectServed("v2/game/sub/a.pak", "other");

    const CTargetResult missing = m_target->Copy("v1/none.pak", "v2/none.pak");
    EXPECT_EQ(missing.m_outcome, CTargetResult::missing) << missing.m_strMessage;
    // A copy without a source must not leave an empty file at its destination.
    ExpectMissing("v2/none.pak");
}

TEST_P(PublishTargetTest, DeleteRemovesOnlyThatFile) {
    ASSERT_EQ(m_target->Put("game/a.pak", Local("a")).m_outcome, CTargetResult::done);
    ASSERT_EQ(m_target->Put("game/b.pak", Local("b")).m_outcome, CTargetResult::done);
    const CTargetResult removed = m_target->Delete("game/a.pak");
    ASSERT_EQ(removed.m_outcome, CTargetResult::done) << removed.m_strMessage;
    ExpectMissing("game/a.pak");
    // The neighbour in the same folder shows that the delete took neither the folder nor more than
    // one name.
    ExpectServed("game/b.pak", "b");
    // S3 answers a delete of nothing as a delete.
    const CTargetResult again = m_target->Delete("game/a.pak");
    EXPECT_EQ(again.m_outcome,
              std::string(GetParam().name) == "S3" ? CTargetResult::done : CTargetResult::missing)
        << again.m_strMessage;
}

TEST_P(PublishTargetTest, PathsOutsideTheTargetAreRefusedUnsent) {
    // The source for the copies below has to exist. Otherwise a copy could come back as missing,
    // which would say nothing about its destination.
    ASSERT_EQ(m_target->Put("inside/a.txt", Local("kept")).m_outcome, CTargetResult::done);
    // The paths climb out at once or after a step down, start at the root, hold an empty or "."
    // part, a drive or a backslash, or are empty. "inside/../../escape.txt" goes down one folder
    // and up two, so it would end one above the target.
    for (const std::string path : {"../escape.txt", "inside/../../escape.txt", "/abs.txt",
                                   "a//b.txt", "inside/./a.txt", "c:/x.txt", "a\\b.txt", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(m_target->Put(path, Local("bad")).m_outcome, CTargetResult::refused);
        EXPECT_EQ(m_target->Delete(path).m_outcome, CTargetResult::refused);
        EXPECT_EQ(m_target->Copy("inside/a.txt", path).m_outcome, CTargetResult::refused);
    }
    // "inside/./a.txt" could name this very file, so its unchanged content shows that neither the
    // Put nor the Delete of that path reached it.
    ExpectServed("inside/a.txt", "kept");
}

TEST_P(PublishTargetTest, AnUnreadableSourceFailsNamingIt) {
    // No file was written under this name, so the source cannot be opened.
    const CTargetResult put = m_target->Put("game/a.pak", m_local.Path(L"not-there.pak"));
    EXPECT_EQ(put.m_outcome, CTargetResult::failed);
    EXPECT_NE(put.m_strMessage.find("not-there.pak"), std::string::npos) << put.m_strMessage;
    // The failure must not leave an empty or partial file on the target.
    ExpectMissing("game/a.pak");
}

// The kind's name ends the test's name, as in PutMakesMissingFoldersAndReplaces/Nginx. GoogleTest
// wants these names unique and made of letters, digits and underscores, which binds each new entry
// of kKinds.
INSTANTIATE_TEST_SUITE_P(Kinds, PublishTargetTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
