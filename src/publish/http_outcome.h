// Turning what an HTTP request became into a target's result: the status classes that a
// WebDAV server and S3 share, and the message that names the request without credentials.
#pragma once

#include <string>

#include "framework/http_client.h"
#include "publish/publish_target.h"

// The result of `http`, sent as `method` to `url`: done for 2xx, missing for 404, refused
// for any other 4xx and 3xx, failed for the rest. The message, unless done, is "METHOD URL:
// what happened", with `detail` (the server's own word, such as an S3 error code) in
// parentheses when given, the number of attempts when there were several, and the URL
// shown through RedactUrl.
CTargetResult TargetResultOf(const CHttpResult& http, const std::string& method,
                             const std::string& url, const std::string& detail = {});

// The answer's ETag without its quotes (and without a weak "W/" mark); empty when none.
std::string ETagOf(const CHttpResult& http);
