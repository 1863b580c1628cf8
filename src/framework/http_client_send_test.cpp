// Send against nginx, in both builds: methods with headers and a body from a file, the
// answer's headers, and the client's Get unchanged after them on the same connection.
#include <gtest/gtest.h>

#include "framework/http_client.h"
#include "testing/nginx_server.h"
#include "testing/temp_tree.h"

namespace {

using namespace testing_support;

// Begin empties the buffer, so a retried attempt doesn't add its bytes to those of the one before,
// and one object can serve several Gets.
class CCollectedBody : public CHttpBody {
  public:
    void Begin() override { bytes.clear(); }
    void Receive(std::string_view received) override { bytes += received; }
    std::string bytes;
};

// The steps build on each other and can't be reordered: PUT creates a.bin, GET, HEAD and COPY need
// it there, and the 404 checks need the DELETE before them.
TEST(HttpClientSendTest, SendsMethodsWithBodiesAndGetStaysAsItWas) {
    NginxServer nginx;
    ASSERT_TRUE(nginx.Running());
    TempTree local;
    // 2,097,155 bytes: the odd length is no multiple of a power-of-two buffer, so the last piece
    // is a partial one.
    const std::string content = RandomBytes(2 * 1024 * 1024 + 3, 11);
    const std::wstring file = local.WriteFile(L"body", content);
    const std::string url = nginx.Url() + "/send-test/a.bin";
    CHttpClient client{CHttpOptions{}};

    const CHttpResult put = client.Send({"PUT", url, {{"X-Anything", "1"}}, file});
    ASSERT_EQ(put.m_outcome, CHttpResult::answered) << DescribeHttpOutcome(put);
    EXPECT_EQ(put.m_nStatus, 201);
    EXPECT_EQ(ReadFileBytes(nginx.Root() + L"/send-test/a.bin"), content);

    CCollectedBody body;
    // The limit equals the body's length exactly, which must still pass; only a longer body is
    // tooLong.
    const CHttpResult got = client.Get(url, content.size(), &body);
    EXPECT_EQ(got.m_nStatus, 200);
    EXPECT_EQ(body.bytes, content);

    const CHttpResult head = client.Send({"HEAD", url, {}, {}});
    EXPECT_EQ(head.m_nStatus, 200);
    EXPECT_EQ(head.m_nDeclaredLength, content.size());
    // The lower-case name relies on the lookup ignoring case, however the server spells the
    // header.
    EXPECT_FALSE(FindResponseHeader(head, "etag").empty());
    EXPECT_EQ(FindResponseHeader(head, "Content-Length"), std::to_string(content.size()));

    const CHttpResult copied =
        client.Send({"COPY", url, {{"Destination", nginx.Url() + "/send-test/b.bin"}}, {}});
    EXPECT_EQ(copied.m_nStatus, 204);
    EXPECT_EQ(ReadFileBytes(nginx.Root() + L"/send-test/b.bin"), content);

    const CHttpResult removed = client.Send({"DELETE", url, {}, {}});
    EXPECT_EQ(removed.m_nStatus, 204);
    // A 404 lies outside the 5xx range, so it comes back after one attempt, without any backoff.
    const CHttpResult missing = client.Get(url, 100, &body);
    EXPECT_EQ(missing.m_nStatus, 404);
    // The error answer's body is kept, within its limit, for Send alone.
    const CHttpResult gone = client.Send({"DELETE", url, {}, {}});
    EXPECT_EQ(gone.m_nStatus, 404);
    EXPECT_NE(gone.m_strResponseText.find("404"), std::string::npos);

    // No file "none" was written, so the body can't be opened. That outcome isn't retried, and the
    // error text has to name the path.
    const CHttpResult unreadable = client.Send({"PUT", url, {}, local.Path(L"none")});
    EXPECT_EQ(unreadable.m_outcome, CHttpResult::failed);
    EXPECT_NE(unreadable.m_strError.find("none"), std::string::npos) << unreadable.m_strError;
}

}  // namespace
