// CHttpClient over WinHTTP: one session per client, whose connection pool keeps the
// connection to each server open between requests; redirects are WinHTTP's own.
#include <windows.h>
#include <winhttp.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/file.h"
#include "framework/file_exception.h"

#include "framework/http_client.h"
#include "framework/text.h"

namespace {

// Closes a WinHTTP handle when it goes out of scope.
class CInternetHandle {
  public:
    explicit CInternetHandle(HINTERNET handle = nullptr) : m_handle(handle) {}
    ~CInternetHandle() {
        if (m_handle) {
            WinHttpCloseHandle(m_handle);
        }
    }
    // A copy would close the same handle a second time in its destructor.
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;
    HINTERNET Get() const { return m_handle; }
    // Takes ownership of `handle` and closes the one held before, so `handle` must not be the one
    // already held.
    void Reset(HINTERNET handle) {
        if (m_handle) {
            WinHttpCloseHandle(m_handle);
        }
        m_handle = handle;
    }

  private:
    HINTERNET m_handle;
};

// Folds WinHTTP's many error codes into the few outcomes a caller can act on. A code not listed
// becomes `failed`, and its number survives only in the text that Failure writes.
CHttpResult::Outcome OutcomeOf(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return CHttpResult::cannotConnect;
        case ERROR_WINHTTP_TIMEOUT:
            return CHttpResult::timedOut;
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            return CHttpResult::dropped;
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return CHttpResult::tooManyRedirects;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
            return CHttpResult::tlsFailure;
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return CHttpResult::badUrl;
        default:
            return CHttpResult::failed;
    }
}

// The result of a failed WinHTTP call, from its last error.
CHttpResult Failure(CHttpResult result) {
    // Read before anything else here, since a later call could overwrite it. Callers likewise
    // return Failure straight after the failed call; their handles close only once this result is
    // built. What `result` already holds, such as the status or the bytes counted so far, is kept.
    const DWORD error = GetLastError();
    result.m_outcome = OutcomeOf(error);
    result.m_strError = "WinHTTP error " + std::to_string(error);
    return result;
}

// WinHTTP takes its timeouts in milliseconds, so 30 becomes 30000; 0 stays 0, which it reads as no
// timeout.
DWORD Milliseconds(unsigned seconds) {
    return static_cast<DWORD>(seconds) * 1000;
}

// Opens a request of `method` for `url` in `session` into `connection` and `request`.
// Returns false, with `result` filled, when it cannot.
bool OpenRequest(HINTERNET session, const std::string& url, const wchar_t* method, bool insecure,
                 CInternetHandle* connection, CInternetHandle* request, CHttpResult* result) {
    // A client never sends the fragment.
    std::wstring wideUrl = WideFromUtf8(url.substr(0, url.find('#')));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into `wideUrl` instead of
    // copying. The parts are therefore not null-terminated, must be read with their lengths, and
    // hold only while `wideUrl` lives unchanged.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts)) {
        *result = Failure(*result);
        return false;
    }
    // No WinHTTP call failed here, so there is no error code to report and only the outcome is
    // set.
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        result->m_outcome = CHttpResult::badUrl;
        return false;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) {
        path = L"/";
    }
    // This contacts no server yet; the connection is made when the request is sent, so an
    // unreachable host shows up there.
    connection->Reset(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection->Get()) {
        *result = Failure(*result);
        return false;
    }
    // The URL is escaped already; WinHTTP must not escape it again.
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
        flags |= WINHTTP_FLAG_SECURE;
    }
    request->Reset(WinHttpOpenRequest(connection->Get(), method, path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request->Get()) {
        *result = Failure(*result);
        return false;
    }
    // Must be set before the request is sent, because the certificate is checked during the
    // handshake. It applies to this request alone, and if the option cannot be set, the normal
    // checks stay in force.
    if (insecure) {
        DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                       SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        WinHttpSetOption(request->Get(), WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore);
    }
    return true;
}

// The status and declared length of the answer to `request` into `result`.
void ReadStatus(HINTERNET request, CHttpResult* result) {
    // Stays 0 if the query fails, which Fetch then treats like any status outside 200 to 299.
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    result->m_nStatus = static_cast<long>(status);
    // Room for the 20 digits of the largest 64-bit number and its terminator. The length is read
    // as text because the numeric query flag yields only 32 bits.
    wchar_t lengthText[32] = {};
    size = sizeof lengthText;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                            lengthText, &size, WINHTTP_NO_HEADER_INDEX)) {
        wchar_t* end = nullptr;
        const unsigned long long declared = wcstoull(lengthText, &end, 10);
        // Text with no digits, or with something after them, leaves the length undeclared, as a
        // missing header does; the length checks in Fetch are then skipped.
        if (end != lengthText && *end == L'\0') {
            result->m_nDeclaredLength = declared;
        }
    }
}

// The answer's headers, name and value, from its raw header block.
std::vector<std::pair<std::string, std::string>> ReadHeaders(HINTERNET request) {
    std::vector<std::pair<std::string, std::string>> headers;
    DWORD size = 0;
    // Expected to fail: with no buffer it only stores the needed size, in bytes, in `size`. If
    // there is nothing to report, `size` stays 0, the second query fails too and the list comes
    // back empty.
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return headers;
    }
    // After success `size` no longer counts the terminator, so this trims the spare characters.
    raw.resize(size / sizeof(wchar_t));
    const std::string text = Utf8FromWide(raw);
    size_t start = text.find("\r\n");  // after the status line
    // `start` is at the line break before the line to read. In "HTTP/1.1 200 OK\r\nA: b\r\n\r\n"
    // it is 15 and `end` is 21, so the line is the 4 characters from 17, "A: b". The empty line
    // that closes the block has no colon and is skipped. Repeated names stay separate entries, in
    // the order received.
    while (start != std::string::npos && start + 2 < text.size()) {
        const size_t end = text.find("\r\n", start + 2);
        const std::string line =
            text.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const size_t value = line.find_first_not_of(" \t", colon + 1);
            headers.emplace_back(line.substr(0, colon),
                                 value == std::string::npos ? "" : line.substr(value));
        }
        start = end;
    }
    return headers;
}

}  // namespace

// The session is the parent of every connection and request, and is not null once the constructor
// has finished.
struct CHttpClient::CImpl {
    HINTERNET session = nullptr;
};

CHttpClient::CHttpClient(const CHttpOptions& options)
    : m_options(options), m_impl(std::make_unique<CImpl>()) {
    // The final 0 opens a synchronous session: each later call blocks until it is done or times
    // out, and Fetch and SendOnce are written for that.
    m_impl->session =
        WinHttpOpen(WideFromUtf8(options.strUserAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!m_impl->session) {
        // The destructor does not run after this throw, so it never sees a null session.
        throw std::runtime_error("WinHTTP could not open a session: error " +
                                 std::to_string(GetLastError()));
    }
    // Name resolution waits as long as the system does; the receive timeout is the stall.
    WinHttpSetTimeouts(m_impl->session, 0, Milliseconds(options.nConnectTimeoutSeconds),
                       Milliseconds(options.nStallTimeoutSeconds),
                       Milliseconds(options.nStallTimeoutSeconds));
    // Matters to Fetch only, since SendOnce turns redirects off. Going past the count fails with
    // ERROR_WINHTTP_REDIRECT_FAILED, which OutcomeOf turns into `tooManyRedirects`.
    DWORD redirects = options.nMaxRedirects;
    WinHttpSetOption(m_impl->session, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                     sizeof redirects);
}

CHttpClient::~CHttpClient() {
    WinHttpCloseHandle(m_impl->session);
}

// `answered` means that a server replied, not that it agreed: a 404 is `answered` too, so callers
// must also look at the status. `body` is touched only for a 2xx answer to a GET whose declared
// length, if there is one, is within `limit`.
CHttpResult CHttpClient::Fetch(const std::string& url, bool headOnly, std::uint64_t limit,
                               CHttpBody* body) {
    CHttpResult result;
    // Declared before the request so that it is destroyed after it, child before parent.
    CInternetHandle connection;
    CInternetHandle request;
    if (!OpenRequest(m_impl->session, url, headOnly ? L"HEAD" : L"GET", m_options.bInsecure,
                     &connection, &request, &result)) {
        return result;
    }
    if (!WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.Get(), nullptr)) {
        return Failure(result);
    }
    ReadStatus(request.Get(), &result);
    const DWORD status = static_cast<DWORD>(result.m_nStatus);
    result.m_outcome = CHttpResult::answered;
    // The body of an error answer is not the file, and is not read.
    if (headOnly || status < 200 || status > 299) {
        return result;
    }
    // Spares a transfer that is bound to be refused. An answer without a declared length is caught
    // by the count in the loop below.
    if (result.m_nDeclaredLength && *result.m_nDeclaredLength > limit) {
        result.m_outcome = CHttpResult::tooLong;
        return result;
    }
    body->Begin();
    static constexpr DWORD kChunk = 256 * 1024;
    std::string buffer(kChunk, '\0');
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(request.Get(), buffer.data(), kChunk, &got)) {
            return Failure(result);
        }
        if (got == 0) {
            break;
        }
        // Past the limit: the receiver sees one byte beyond it, and the transfer ends.
        const std::uint64_t room = limit + 1 - result.m_nBodyBytes;
        // With a limit of 100 and 90 bytes passed on, a read of 50 leaves room for 11: the total
        // becomes 101 and the outcome `tooLong`, while a body of exactly 100 is accepted. The cast
        // loses nothing, as `room` is no larger than `got` when it is used.
        const DWORD passed = got < room ? got : static_cast<DWORD>(room);
        body->Receive(std::string_view(buffer.data(), passed));
        result.m_nBodyBytes += passed;
        if (result.m_nBodyBytes > limit) {
            result.m_outcome = CHttpResult::tooLong;
            return result;
        }
    }
    // An answer that ended before its announced length came over a dropped connection.
    if (result.m_nDeclaredLength && result.m_nBodyBytes < *result.m_nDeclaredLength) {
        result.m_outcome = CHttpResult::dropped;
        result.m_strError = "the body ended before its Content-Length";
    }
    return result;
}

// Makes a single attempt: opens the body, sends headers and then the body in chunks, and reads the
// reply. Error statuses also come back as `answered`, with their headers and text, so that the
// caller can judge them.
CHttpResult CHttpClient::SendOnce(const CHttpRequest& request) {
    CHttpResult result;
    CFile bodyFile;
    if (!OpenBody(request, &bodyFile, &result)) {
        return result;
    }
    const std::uint64_t bodyLength = bodyFile.IsOpen() ? bodyFile.GetLength() : 0;
    CInternetHandle connection;
    CInternetHandle handle;
    if (!OpenRequest(m_impl->session, request.strUrl, WideFromUtf8(request.strMethod).c_str(),
                     m_options.bInsecure, &connection, &handle, &result)) {
        return result;
    }
    // Must be set before sending. A 3xx answer then comes back as it is, with its headers, instead
    // of being followed.
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                     sizeof noRedirects);
    std::wstring headers;
    for (const auto& [name, value] : request.headers) {
        headers += WideFromUtf8(name + ": " + value + "\r\n");
    }
    // WinHTTP's total length is 32 bits: a longer body declares its length itself.
    DWORD totalLength = static_cast<DWORD>(bodyLength);
    // A body of 5 GiB does not fit the 32-bit argument, so its length goes into the headers; one
    // of exactly 0xFFFFFFFF bytes still fits.
    if (bodyLength > 0xFFFFFFFFu) {
        headers += L"Content-Length: " + std::to_wstring(bodyLength) + L"\r\n";
        totalLength = WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH;
    }
    // The length of -1 lets WinHTTP measure the null-terminated headers. Only the body's length is
    // given here; its bytes follow through WinHttpWriteData, before the response is awaited.
    if (!WinHttpSendRequest(handle.Get(),
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, totalLength, 0)) {
        return Failure(result);
    }
    if (bodyFile.IsOpen()) {
        static constexpr UINT kChunk = 256 * 1024;
        std::string buffer(kChunk, '\0');
        for (;;) {
            UINT got = 0;
            try {
                got = bodyFile.Read(buffer.data(), kChunk);
            } catch (const CFileException& error) {
                // The announced body is now incomplete, so the request is given up; its handle
                // closes on return.
                result.m_outcome = CHttpResult::failed;
                result.m_strError = error.what();
                return result;
            }
            if (got == 0) {
                break;
            }
            DWORD written = 0;
            if (!WinHttpWriteData(handle.Get(), buffer.data(), got, &written)) {
                return Failure(result);
            }
        }
    }
    if (!WinHttpReceiveResponse(handle.Get(), nullptr)) {
        return Failure(result);
    }
    ReadStatus(handle.Get(), &result);
    result.m_responseHeaders = ReadHeaders(handle.Get());
    result.m_outcome = CHttpResult::answered;
    // An answer to HEAD has no body to read.
    if (request.strMethod == "HEAD") {
        return result;
    }
    char buffer[16 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(handle.Get(), buffer, sizeof buffer, &got)) {
            return Failure(result);
        }
        if (got == 0) {
            break;
        }
        // Once the text is full, `room` is 0 and the rest is read but dropped, so a long answer is
        // cut short without becoming an error.
        const size_t room = CHttpResult::kMaxResponseText - result.m_strResponseText.size();
        result.m_strResponseText.append(buffer, got < room ? got : room);
    }
    return result;
}
