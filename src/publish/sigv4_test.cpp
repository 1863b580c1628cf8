#include "publish/sigv4.h"

#include <gtest/gtest.h>

namespace {

// The examples that AWS publishes with Signature Version 4: the "get-vanilla" case of its
// test suite, and the GET Object, PUT Object and list-objects examples of S3's documentation,
// each with the credentials the documentation gives.
struct CPublishedExample {
    const char* name;
    CSigV4Request request;
    CSigV4Scope scope;
    const char* accessKeyId;
    const char* secret;
    const char* stringToSign;
    const char* signature;
};

const char kEmptyHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char kS3Key[] = "AKIAIOSFODNN7EXAMPLE";
const char kS3Secret[] = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

std::vector<CPublishedExample> PublishedExamples() {
    return {
        {"get-vanilla",
         {"GET",
          "/",
          "",
          {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
          kEmptyHash},
         {"20150830T123600Z", "us-east-1", "service"},
         "AKIDEXAMPLE",
         "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
         "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
         "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63",
         "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
        {"S3 GET Object",
         {"GET",
          "/test.txt",
          "",
          {{"Host", "examplebucket.s3.amazonaws.com"},
           {"Range", "bytes=0-9"},
           {"x-amz-content-sha256", kEmptyHash},
           {"x-amz-date", "20130524T000000Z"}},
          kEmptyHash},
         {"20130524T000000Z", "us-east-1", "s3"},
         kS3Key,
         kS3Secret,
         "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
         "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"S3 PUT Object",
         {"PUT",
          "/" + UriEncode("test$file.text", true),
          "",
          {{"Host", "examplebucket.s3.amazonaws.com"},
           {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
           {"x-amz-date", "20130524T000000Z"},
           {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
           {"x-amz-content-sha256",
            "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072"}},
          "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072"},
         {"20130524T000000Z", "us-east-1", "s3"},
         kS3Key,
         kS3Secret,
         "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
         "9e0e90d9c76de8fa5b200d8c849cd5b8dc7a3be3951ddb7f6a76b4158342019d",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"S3 GET Bucket (list objects)",
         {"GET",
          "/",
          "prefix=J&max-keys=2",
          {{"Host", "examplebucket.s3.amazonaws.com"},
           {"x-amz-content-sha256", kEmptyHash},
           {"x-amz-date", "20130524T000000Z"}},
          kEmptyHash},
         {"20130524T000000Z", "us-east-1", "s3"},
         kS3Key,
         kS3Secret,
         "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
         "df57d21db20da04d7fa30298dd4488ba3a2b47ca3a489c74750e0f1e7df1b9b7",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
}

TEST(SigV4Test, CanonicalRequestOfTheVanillaExample) {
    const CSigV4Request request = PublishedExamples()[0].request;
    EXPECT_EQ(CanonicalRequest(request),
              "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
              "host;x-amz-date\n" +
                  std::string(kEmptyHash));
}

TEST(SigV4Test, SignsThePublishedExamples) {
    for (const CPublishedExample& example : PublishedExamples()) {
        SCOPED_TRACE(example.name);
        const std::string stringToSign =
            StringToSign(CanonicalRequest(example.request), example.scope);
        EXPECT_EQ(stringToSign, example.stringToSign);
        EXPECT_EQ(Signature(example.secret, example.scope, stringToSign), example.signature);
    }
}

TEST(SigV4Test, AuthorizationHeaderNamesTheScopeAndTheSignedHeaders) {
    const CPublishedExample example = PublishedExamples()[1];
    EXPECT_EQ(
        AuthorizationHeader(example.request, example.scope, example.accessKeyId, example.secret),
        "AWS4-HMAC-SHA256 "
        "Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
        "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
        "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

TEST(SigV4Test, CanonicalisesHeaderValuesAndQueries) {
    CSigV4Request request{"GET",
                          "/",
                          "b=2&a&a=1",
                          {{"X-B", "  two   words "}, {"x-a", "1"}, {"X-A", "2"}},
                          "UNSIGNED-PAYLOAD"};
    EXPECT_EQ(CanonicalRequest(request),
              "GET\n/\na=&a=1&b=2\nx-a:1,2\nx-b:two words\n\nx-a;x-b\nUNSIGNED-PAYLOAD");
}

}  // namespace
