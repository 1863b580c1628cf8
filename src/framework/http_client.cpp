/*
 * Holds the parts of the HTTP client that don't depend on the platform's library: the retry
 * policy, the opening of a request's body file, and the reading of results. Get, Head and Send all
 * run through Repeat, which is handed a single attempt as a callable and decides from its result
 * whether to go again.
 */
#include "framework/http_client.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "framework/file.h"
#include "framework/file_exception.h"

namespace {

// Whether a server may answer a repeat of the request: it failed itself (5xx), or the
// connection went away before the answer was complete.
bool CallsForRetry(const CHttpResult& result) {
    // Other outcomes are final, timeouts and refused connections included, and so is an answer
    // such as 404.
    return (result.m_outcome == CHttpResult::answered && result.m_nStatus >= 500 &&
            result.m_nStatus <= 599) ||
           result.m_outcome == CHttpResult::dropped;
}

}  // namespace

// Blocks the calling thread during the waits. With the default 3 retries and 500 ms there are at
// most four attempts, with waits of 500, 1000 and 2000 ms between them; with 0 retries the request
// is sent once.
template <typename Attempt>
CHttpResult CHttpClient::Repeat(const Attempt& once) {
    auto wait = std::chrono::milliseconds(m_options.nFirstBackoffMilliseconds);
    for (unsigned attempt = 1;; ++attempt) {
        CHttpResult result = once();
        // Each attempt returns a new result, so the count has to be written into it every time.
        result.m_nAttempts = attempt;
        if (attempt > m_options.nRetries || !CallsForRetry(result)) {
            return result;
        }
        std::this_thread::sleep_for(wait);
        wait *= 2;
    }
}

CHttpResult CHttpClient::Get(const std::string& url, std::uint64_t limit, CHttpBody* body) {
    return FetchWithRetries(url, false, limit, body);
}

CHttpResult CHttpClient::Head(const std::string& url) {
    // A HEAD has no receiver, so Fetch gets a null body here and must not use it when headOnly is
    // set.
    return FetchWithRetries(url, true, 0, nullptr);
}

CHttpResult CHttpClient::Send(const CHttpRequest& request) {
    return Repeat([&] { return SendOnce(request); });
}

CHttpResult CHttpClient::FetchWithRetries(const std::string& url, bool headOnly,
                                          std::uint64_t limit, CHttpBody* body) {
    return Repeat([&] { return Fetch(url, headOnly, limit, body); });
}

bool CHttpClient::OpenBody(const CHttpRequest& request, CFile* file, CHttpResult* result) {
    if (request.strBodyFile.empty()) {
        return true;
    }
    CFileException error;
    // Other programs may read the file meanwhile, but the share mode asks that none write to it.
    if (!file->Open(request.strBodyFile.c_str(), CFile::modeRead | CFile::shareDenyWrite, &error)) {
        result->m_outcome = CHttpResult::failed;
        result->m_strError = error.what();
        return false;
    }
    return true;
}

std::string FindResponseHeader(const CHttpResult& result, std::string_view name) {
    // Folds ASCII letters only, whatever the locale: 'E' (69) becomes 'e' (101).
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (const auto& [headerName, value] : result.m_responseHeaders) {
        // The lengths must match first, because std::equal reads as many characters from
        // headerName as `name` has.
        if (headerName.size() == name.size() &&
            std::equal(name.begin(), name.end(), headerName.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); })) {
            return value;
        }
    }
    // A caller can't tell a missing header from one with an empty value.
    return {};
}

// An answer and an overlong body return at once, without error text or attempt count, so a 503
// after four attempts reads just "HTTP 503". The other outcomes gain both, as in "timed out
// (reason)".
std::string DescribeHttpOutcome(const CHttpResult& result) {
    std::string text;
    switch (result.m_outcome) {
        case CHttpResult::answered:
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
