// CS3Target: a bucket of S3-compatible object storage, addressed by path
// ("ENDPOINT/BUCKET/KEY"), every request signed with Signature Version 4. PUT Object puts a
// file, CopyObject copies on the server, DELETE Object removes, HEAD Object gives the length
// and ETag. Keys are the prefix, "/", and the file's path.
#pragma once

#include <string>

#include "framework/http_client.h"
#include "publish/aws_credentials.h"
#include "publish/publish_target.h"

struct CS3Location {
    // "http://host:port" or "https://host", without a "/" at its end.
    std::string strEndpoint;
    std::string strBucket;
    // The keys' common start, without a "/" at either end; empty for none.
    std::string strPrefix;
    std::string strRegion = "us-east-1";
    // The canned ACL that each object put or copied gets ("public-read"); empty for the
    // bucket's default.
    std::string strAcl;
};

class CS3Target : public CPublishTarget {
  public:
    CS3Target(CS3Location location, CAwsCredentials credentials, const CHttpOptions& options);

    // "s3://BUCKET/PREFIX at ENDPOINT".
    std::string Describe() const override;

  private:
    CTargetResult DoPut(const std::string& path, const std::wstring& source,
                        const std::string& md5) override;
    CTargetResult DoCopy(const std::string& from, const std::string& to) override;
    CTargetResult DoDelete(const std::string& path) override;
    CTargetResult DoStat(const std::string& path) override;

    // "/BUCKET/PREFIX/PATH", percent-encoded.
    std::string ResourceOf(const std::string& path) const;
    // Signs and sends `method` for `path`, with the extra signed headers `headers` and the
    // body file `source` (empty: none), and turns the answer into a result.
    CTargetResult Send(const std::string& method, const std::string& path,
                       const std::wstring& source, CHttpRequest::CHeaderPairs headers = {});

    CS3Location m_location;
    CAwsCredentials m_credentials;
    CHttpClient m_client;
};
