#include "publish/http_outcome.h"

#include "publish/target_url.h"

CTargetResult TargetResultOf(const CHttpResult& http, const std::string& method,
                             const std::string& url, const std::string& detail) {
    CTargetResult result;
    result.m_nRequests = http.m_nAttempts;
    const long status = http.m_nStatus;
    if (http.m_outcome == CHttpResult::answered && status >= 200 && status <= 299) {
        result.m_outcome = CTargetResult::done;
        return result;
    }
    if (http.m_outcome == CHttpResult::answered && status == 404) {
        result.m_outcome = CTargetResult::missing;
    } else if (http.m_outcome == CHttpResult::answered && status >= 300 && status <= 499) {
        result.m_outcome = CTargetResult::refused;
    } else {
        result.m_outcome = CTargetResult::failed;
    }
    result.m_strMessage = method + " " + RedactUrl(url) + ": " + DescribeHttpOutcome(http);
    if (!detail.empty()) {
        result.m_strMessage += " (" + detail + ")";
    }
    // The outcome's own words count the attempts of everything but an answer.
    if (http.m_outcome == CHttpResult::answered && http.m_nAttempts > 1) {
        result.m_strMessage += " after " + std::to_string(http.m_nAttempts) + " attempts";
    }
    return result;
}

std::string ETagOf(const CHttpResult& http) {
    std::string etag = FindResponseHeader(http, "ETag");
    if (etag.starts_with("W/")) {
        etag.erase(0, 2);
    }
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') {
        etag = etag.substr(1, etag.size() - 2);
    }
    return etag;
}
