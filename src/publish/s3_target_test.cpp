// What only S3 targets do: signatures that the gateway checks.
#include "publish/s3_target.h"

#include <gtest/gtest.h>

#include "testing/script_server.h"
#include "testing/temp_tree.h"

namespace {

using namespace testing_support;

// Two targets share one location and differ only in the secret. The right one prepares the bucket
// and looks at it afterwards, and the wrong one makes the requests that must fail.
TEST(S3TargetTest, AWrongSecretIsRefusedClearlyAndChangesNothing) {
    ScriptServer ceph(ScriptServer::ceph);
    ASSERT_TRUE(ceph.Running());
    const CS3Location location{ceph.Url(), ceph.Told(L"bucket"), UniqueName(), "us-east-1", {}};
    const std::string secret = ceph.Told(L"secret-key");
    TempTree local;
    CS3Target right(location, {ceph.Told(L"access-key"), secret, {}}, CHttpOptions{});
    ASSERT_EQ(right.Put("game/a.pak", local.WriteFile(L"old", "old")).m_outcome,
              CTargetResult::done);
    // Stands for the old content when the object is looked at again at the end.
    const std::string etag = right.Stat("game/a.pak").m_strETag;

    // The added "x" makes this secret longer than the real one, so the two differ even if the real
    // one starts with "0". The real one must not be empty, or substr(1) throws.
    const std::string wrongSecret = "0" + secret.substr(1) + "x";
    CS3Target wrong(location, {ceph.Told(L"access-key"), wrongSecret, {}}, CHttpOptions{});
    const std::wstring newer = local.WriteFile(L"new", "new content");
    // The list is built from left to right before the loop starts, so all four requests have been
    // sent when the first result is checked.
    for (const CTargetResult& result :
         {wrong.Put("game/a.pak", newer), wrong.Put("game/b.pak", newer),
          wrong.Copy("game/a.pak", "game/c.pak"), wrong.Delete("game/a.pak")}) {
        EXPECT_EQ(result.m_outcome, CTargetResult::refused) << result.m_strMessage;
        // The code in brackets comes from the XML of the gateway's answer. It shows that the
        // signature was the reason, and not a missing right or an unknown key.
        EXPECT_NE(result.m_strMessage.find("HTTP 403 (SignatureDoesNotMatch)"), std::string::npos)
            << result.m_strMessage;
        // The message may hold the URL and the server's code, but neither of the secrets.
        EXPECT_EQ(result.m_strMessage.find(secret), std::string::npos);
        EXPECT_EQ(result.m_strMessage.find(wrongSecret), std::string::npos);
    }
    // The same ETag means that the old content is still there, after a refused Put and a refused
    // Delete. The two missing files show that the refused Put and Copy created nothing.
    EXPECT_EQ(right.Stat("game/a.pak").m_strETag, etag);
    EXPECT_EQ(right.Stat("game/b.pak").m_outcome, CTargetResult::missing);
    EXPECT_EQ(right.Stat("game/c.pak").m_outcome, CTargetResult::missing);
}

TEST(S3TargetTest, ABodyWhoseMd5IsNotTheGivenOneIsRefusedAndChangesNothing) {
    ScriptServer ceph(ScriptServer::ceph);
    ASSERT_TRUE(ceph.Running());
    CS3Target target({ceph.Url(), ceph.Told(L"bucket"), UniqueName(), "us-east-1", {}},
                     {ceph.Told(L"access-key"), ceph.Told(L"secret-key"), {}}, CHttpOptions{});
    TempTree local;
    const std::wstring file = local.WriteFile(L"a", "hello\n");
    // The MD5 of "hello\n"; the gateway accepts it with the first Put and gives it back as the
    // ETag at the end.
    const std::string md5 = "b1946ac92492d2347c6235b4d2611184";
    ASSERT_EQ(target.Put("a.txt", file, md5).m_outcome, CTargetResult::done);

    const std::wstring other = local.WriteFile(L"b", "other\n");
    // Both bodies are 6 bytes long, so only the digest can tell that this one is wrong.
    const CTargetResult wrong = target.Put("a.txt", other, md5);
    EXPECT_EQ(wrong.m_outcome, CTargetResult::refused) << wrong.m_strMessage;
    EXPECT_NE(wrong.m_strMessage.find("BadDigest"), std::string::npos) << wrong.m_strMessage;
    // Both are refused by DoPut before a request is sent: the first has 8 digits instead of 32,
    // and the second has the right length but starts with "zz", which is not hex.
    for (const char* malformed : {"b1946ac9", "zz946ac92492d2347c6235b4d2611184"}) {
        EXPECT_EQ(target.Put("a.txt", other, malformed).m_outcome, CTargetResult::refused);
    }
    // The object still has the digest and length of the first body, so none of the three refused
    // Puts replaced it.
    const CTargetResult stat = target.Stat("a.txt");
    EXPECT_EQ(stat.m_strETag, md5);
    EXPECT_EQ(stat.m_nSize, 6u);
}

TEST(S3TargetTest, AnUnknownKeyIdIsRefused) {
    ScriptServer ceph(ScriptServer::ceph);
    ASSERT_TRUE(ceph.Running());
    CS3Target target({ceph.Url(), ceph.Told(L"bucket"), UniqueName(), "us-east-1", {}},
                     {"NOSUCHKEY", "secret", {}}, CHttpOptions{});
    const CTargetResult stat = target.Stat("a.pak");
    EXPECT_EQ(stat.m_outcome, CTargetResult::refused) << stat.m_strMessage;
    // Stat sends HEAD, whose answer has no body to take an error code from, so only the status can
    // be expected in the message.
    EXPECT_NE(stat.m_strMessage.find("HTTP 403"), std::string::npos) << stat.m_strMessage;
}

// Keeps an answer's body in memory. Begin empties it, so a body that is begun again does not
// follow the remains of an earlier one.
class CCountedBody : public CHttpBody {
  public:
    void Begin() override { bytes.clear(); }
    void Receive(std::string_view received) override { bytes += received; }
    std::string bytes;
};

// The status of an anonymous GET of `url`.
long AnonymousStatus(const std::string& url, std::string* body) {
    // Requests from this client are not signed, so the object's ACL decides whether they are
    // answered.
    CHttpClient client{CHttpOptions{}};
    CCountedBody received;
    const CHttpResult result = client.Get(url, 1 << 20, &received);
    *body = received.bytes;
    return result.m_nStatus;
}

TEST(S3TargetTest, PutAnswersWithTheMd5AsETagAndTheAclOpensObjectsToEveryone) {
    ScriptServer ceph(ScriptServer::ceph);
    ASSERT_TRUE(ceph.Running());
    const std::string prefix = UniqueName();
    const CAwsCredentials credentials{ceph.Told(L"access-key"), ceph.Told(L"secret-key"), {}};
    CS3Location location{ceph.Url(), ceph.Told(L"bucket"), prefix, "us-east-1", {}};
    CS3Target closed(location, credentials, CHttpOptions{});
    // CS3Target takes its location by value, so `closed` keeps the empty ACL and only `open`, made
    // after this line, sends "public-read".
    location.strAcl = "public-read";
    CS3Target open(location, credentials, CHttpOptions{});
    TempTree local;
    const std::wstring file = local.WriteFile(L"a", "hello\n");

    const CTargetResult put = open.Put("open.txt", file);
    ASSERT_EQ(put.m_outcome, CTargetResult::done) << put.m_strMessage;
    EXPECT_EQ(put.m_strETag, "b1946ac92492d2347c6235b4d2611184");
    ASSERT_EQ(closed.Put("closed.txt", file).m_outcome, CTargetResult::done);
    // The source was put without an ACL, so the copy can be read by everyone only if Copy sends
    // the ACL itself.
    ASSERT_EQ(open.Copy("closed.txt", "copied.txt").m_outcome, CTargetResult::done);

    const std::string objects = ceph.Url() + "/" + ceph.Told(L"bucket") + "/" + prefix + "/";
    std::string body;
    EXPECT_EQ(AnonymousStatus(objects + "open.txt", &body), 200);
    EXPECT_EQ(body, "hello\n");
    EXPECT_EQ(AnonymousStatus(objects + "copied.txt", &body), 200);
    // 403 and not 404: the object exists but is closed to strangers, so the two 200s above come
    // from the ACL and not from an open bucket.
    EXPECT_EQ(AnonymousStatus(objects + "closed.txt", &body), 403);
    EXPECT_EQ(open.Describe(), "s3://" + ceph.Told(L"bucket") + "/" + prefix + " at " + ceph.Url());
}

}  // namespace
