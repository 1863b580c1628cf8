// CHttpClient over libcurl: one easy handle per client, whose connection cache keeps the
// connection to each server open between requests.
#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

#include "framework/http_client.h"

namespace {

// curl_global_init is not thread-safe; every client calls it through here once.
void InitializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialized");
        }
    });
}

// The most bytes of an error answer's body that are read (and skipped) before the
// transfer is ended; the status is known by then.
constexpr std::uint64_t kMaxSkippedBytes = 1 << 20;

// The state of one transfer, seen by the write callback.
struct CTransfer {
    CURL* handle = nullptr;
    CHttpBody* body = nullptr;
    std::uint64_t limit = 0;
    std::uint64_t received = 0;
    bool begun = false;
    // Whether the answer is 2xx, whose body is the one asked for.
    bool served = false;
    bool tooLong = false;
    // The bytes of an error answer's body, which are skipped.
    std::uint64_t skipped = 0;
    bool skippedTooMuch = false;
};

size_t OnBodyBytes(char* data, size_t size, size_t count, void* context) {
    CTransfer& transfer = *static_cast<CTransfer*>(context);
    const size_t length = size * count;
    if (!transfer.begun) {
        transfer.begun = true;
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        transfer.served = status >= 200 && status <= 299;
        curl_off_t declared = -1;
        if (transfer.served &&
            curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) ==
                CURLE_OK &&
            declared >= 0 && static_cast<std::uint64_t>(declared) > transfer.limit) {
            transfer.tooLong = true;
            return CURL_WRITEFUNC_ERROR;
        }
    }
    // The body of an error answer is not the file: it is skipped, up to a limit of its own.
    if (!transfer.served) {
        transfer.skipped += length;
        if (transfer.skipped > kMaxSkippedBytes) {
            transfer.skippedTooMuch = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    }
    // Past the limit: the receiver sees one byte beyond it, and the transfer ends.
    const std::uint64_t room = transfer.limit + 1 - transfer.received;
    const size_t passed = length < room ? length : static_cast<size_t>(room);
    transfer.body->Receive(std::string_view(data, passed));
    transfer.received += passed;
    if (transfer.received > transfer.limit) {
        transfer.tooLong = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

CHttpResult::Outcome OutcomeOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return CHttpResult::answered;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return CHttpResult::cannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return CHttpResult::timedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return CHttpResult::dropped;
        case CURLE_TOO_MANY_REDIRECTS:
            return CHttpResult::tooManyRedirects;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return CHttpResult::tlsFailure;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return CHttpResult::badUrl;
        default:
            return CHttpResult::failed;
    }
}

}  // namespace

struct CHttpClient::CImpl {
    CURL* handle = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
};

CHttpClient::CHttpClient(const CHttpOptions& options)
    : m_options(options), m_impl(std::make_unique<CImpl>()) {
    InitializeCurlOnce();
    m_impl->handle = curl_easy_init();
    if (!m_impl->handle) {
        throw std::runtime_error("libcurl could not create a transfer");
    }
    CURL* handle = m_impl->handle;
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_impl->errorText);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.nMaxRedirects));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(options.nConnectTimeoutSeconds));
    // A transfer slower than one byte a second for the stall time has stalled.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.nStallTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, options.strUserAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    // Large files stream in fewer, larger pieces: fewer calls, fewer system calls.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (options.bInsecure) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }
}

CHttpClient::~CHttpClient() {
    curl_easy_cleanup(m_impl->handle);
}

CHttpResult CHttpClient::Fetch(const std::string& url, bool headOnly, std::uint64_t limit,
                               CHttpBody* body) {
    CURL* handle = m_impl->handle;
    CTransfer transfer;
    transfer.handle = handle;
    transfer.body = body;
    transfer.limit = limit;
    m_impl->errorText[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (headOnly) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        body->Begin();
    }
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(handle);

    CHttpResult result;
    result.m_outcome = transfer.tooLong          ? CHttpResult::tooLong
                       : transfer.skippedTooMuch ? CHttpResult::answered
                                                 : OutcomeOf(code);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.m_nStatus = status;
    curl_off_t declared = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        declared >= 0) {
        result.m_nDeclaredLength = static_cast<std::uint64_t>(declared);
    }
    result.m_nBodyBytes = transfer.received;
    if (result.m_outcome != CHttpResult::answered && result.m_outcome != CHttpResult::tooLong) {
        result.m_strError = m_impl->errorText[0] ? m_impl->errorText : curl_easy_strerror(code);
    }
    return result;
}
