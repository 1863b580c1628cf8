// Opening the target that an operator names: an http or https URL is a WebDAV server,
// "s3://BUCKET/PREFIX" a bucket of S3-compatible storage, anything else a folder. The
// credentials come from where each ecosystem keeps them (netrc.h, aws_credentials.h), never
// from the name itself.
#pragma once

#include <memory>
#include <string>

#include "framework/http_client.h"
#include "publish/publish_target.h"

struct CTargetSettings {
    // The S3 endpoint ("http://127.0.0.1:7480"); empty for AWS's own endpoint of the region.
    std::string strS3Endpoint;
    std::string strS3Region = "us-east-1";
    // The canned ACL of every object put or copied on S3 ("public-read"); empty for none.
    std::string strS3Acl;
    CHttpOptions http;
};

// The target `name` names. Returns nothing, with `error` saying why, for a URL that carries a
// user or password (credentials never go on the command line), a URL that cannot be parsed,
// an S3 bucket without credentials, or a folder that does not exist.
std::unique_ptr<CPublishTarget> OpenPublishTarget(const std::wstring& name,
                                                  const CTargetSettings& settings,
                                                  std::string* error);
