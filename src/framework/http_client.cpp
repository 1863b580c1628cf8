/*
 * Repeats single transfers until they succeed, fail for good or run out of retries, and words the
 * results for messages. Get and Head differ only in the arguments they hand to one loop, which
 * calls Fetch, stamps the attempt number on the result and decides whether to go again. The caller
 * sees the last attempt's result alone; those of earlier attempts are discarded.
 */
#include "framework/http_client.h"

#include <chrono>
#include <thread>

namespace {

// Whether a server may answer a repeat of the request: it failed itself (5xx), or the
// connection went away before the answer was complete.
bool CallsForRetry(const CHttpResult& result) {
    // A timeout, a failed connection or a 4xx answer is final on the first attempt.
    return (result.m_outcome == CHttpResult::answered && result.m_nStatus >= 500 &&
            result.m_nStatus <= 599) ||
           result.m_outcome == CHttpResult::dropped;
}

}  // namespace

CHttpResult CHttpClient::Get(const std::string& url, std::uint64_t limit, CHttpBody* body) {
    return FetchWithRetries(url, false, limit, body);
}

CHttpResult CHttpClient::Head(const std::string& url) {
    return FetchWithRetries(url, true, 0, nullptr);
}

CHttpResult CHttpClient::FetchWithRetries(const std::string& url, bool headOnly,
                                          std::uint64_t limit, CHttpBody* body) {
    auto wait = std::chrono::milliseconds(m_options.nFirstBackoffMilliseconds);
    for (unsigned attempt = 1;; ++attempt) {
        CHttpResult result = Fetch(url, headOnly, limit, body);
        result.m_nAttempts = attempt;
        // The first attempt is no retry: with nRetries at 3, attempts 1 to 3 may be repeated and
        // the fourth is returned whatever it gave.
        if (attempt > m_options.nRetries || !CallsForRetry(result)) {
            return result;
        }
        std::this_thread::sleep_for(wait);
        wait *= 2;
    }
}

std::string DescribeHttpOutcome(const CHttpResult& result) {
    std::string text;
    switch (result.m_outcome) {
        case CHttpResult::answered:
            // Returns at once, without the attempt count added below: a 503 that outlasted four
            // attempts reads just "HTTP 503".
            return "HTTP " + std::to_string(result.m_nStatus);
        case CHttpResult::tooLong:
            return "the body is longer than the limit";
        case CHttpResult::cannotConnect:
            text = "no connection";
            break;
        case CHttpResult::timedOut:
            text = "timed out";
            break;
        case CHttpResult::dropped:
            text = "the connection was dropped before the answer was complete";
            break;
        case CHttpResult::tooManyRedirects:
            text = "too many redirects";
            break;
        case CHttpResult::tlsFailure:
            text = "TLS failed";
            break;
        case CHttpResult::badUrl:
            text = "not a URL that can be fetched";
            break;
        case CHttpResult::failed:
            text = "the request failed";
            break;
    }
    if (!result.m_strError.empty()) {
        text += " (" + result.m_strError + ")";
    }
    if (result.m_nAttempts > 1) {
        text += " after " + std::to_string(result.m_nAttempts) + " attempts";
    }
    return text;
}
