// CHttpClient over libcurl: one easy handle per client, whose connection cache keeps the
// connection to each server open between requests.
//
// libcurl is loaded when the first client is made, not when the program starts: only
// verify speaks HTTP, and loading libcurl with the libraries it needs in turn would cost
// every run of every other command about 18 ms.
#include <curl/curl.h>
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "framework/file.h"
#include "framework/file_exception.h"
#include "framework/http_client.h"

namespace {

// The name of the library that the headers describe, as the system's loader knows it.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// The functions of libcurl that the client calls. Called through these pointers, the
// options of curl_easy_setopt lose the type checks that curl's header adds under GCC: each
// value passed must have the type that curl documents for its option.
struct CCurl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

template <typename Function>
void Bind(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    if (!*function) {
        throw std::runtime_error(std::string(kCurlLibrary) + " has no " + name);
    }
}

CCurl LoadCurl() {
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        throw std::runtime_error(std::string("cannot load libcurl: ") + dlerror());
    }
    CCurl curl{};
    try {
        Bind(library, "curl_global_init", &curl.global_init);
        Bind(library, "curl_easy_init", &curl.easy_init);
        Bind(library, "curl_easy_setopt", &curl.easy_setopt);
        Bind(library, "curl_easy_getinfo", &curl.easy_getinfo);
        Bind(library, "curl_easy_perform", &curl.easy_perform);
        Bind(library, "curl_easy_cleanup", &curl.easy_cleanup);
        Bind(library, "curl_easy_strerror", &curl.easy_strerror);
        Bind(library, "curl_slist_append", &curl.slist_append);
        Bind(library, "curl_slist_free_all", &curl.slist_free_all);
        if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialized");
        }
    } catch (...) {
        dlclose(library);
        throw;
    }
    // The library stays loaded for the rest of the process.
    return curl;
}

// libcurl, loaded and initialized once for the process: curl_global_init is not
// thread-safe, and the first client may be made on any thread. A load that failed is tried
// again by the next client.
const CCurl& Curl() {
    static const CCurl curl = LoadCurl();
    return curl;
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
        Curl().easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        transfer.served = status >= 200 && status <= 299;
        curl_off_t declared = -1;
        if (transfer.served &&
            Curl().easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) ==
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

// The state of one Send, seen by its callbacks.
struct CSending {
    CFile* bodyFile = nullptr;
    std::string readError;
    CHttpResult* result = nullptr;
};

size_t OnSendBodyBytes(char* buffer, size_t size, size_t count, void* context) {
    CSending& sending = *static_cast<CSending*>(context);
    try {
        return sending.bodyFile->Read(buffer, static_cast<UINT>(size * count));
    } catch (const CFileException& error) {
        sending.readError = error.what();
        return CURL_READFUNC_ABORT;
    }
}

size_t OnAnswerHeader(char* data, size_t size, size_t count, void* context) {
    CSending& sending = *static_cast<CSending*>(context);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    // A status line starts the headers of another answer (after 100 Continue, say).
    if (line.starts_with("HTTP/")) {
        sending.result->m_responseHeaders.clear();
        return size * count;
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        sending.result->m_responseHeaders.emplace_back(line.substr(0, colon), value);
    }
    return size * count;
}

size_t OnAnswerText(char* data, size_t size, size_t count, void* context) {
    std::string& text = static_cast<CSending*>(context)->result->m_strResponseText;
    const size_t length = size * count;
    const size_t room = CHttpResult::kMaxResponseText - text.size();
    text.append(data, length < room ? length : room);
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

// The status and declared length of the last answer on `handle` into `result`.
void ReadStatus(CURL* handle, CHttpResult* result) {
    long status = 0;
    Curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result->m_nStatus = status;
    curl_off_t declared = -1;
    if (Curl().easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        declared >= 0) {
        result->m_nDeclaredLength = static_cast<std::uint64_t>(declared);
    }
}

}  // namespace

struct CHttpClient::CImpl {
    CURL* handle = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
};

CHttpClient::CHttpClient(const CHttpOptions& options)
    : m_options(options), m_impl(std::make_unique<CImpl>()) {
    const CCurl& curl = Curl();
    m_impl->handle = curl.easy_init();
    if (!m_impl->handle) {
        throw std::runtime_error("libcurl could not create a transfer");
    }
    CURL* handle = m_impl->handle;
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, m_impl->errorText);
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(options.nMaxRedirects));
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(options.nConnectTimeoutSeconds));
    // A transfer slower than one byte a second for the stall time has stalled.
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.nStallTimeoutSeconds));
    curl.easy_setopt(handle, CURLOPT_USERAGENT, options.strUserAgent.c_str());
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    // Large files stream in fewer, larger pieces: fewer calls, fewer system calls.
    curl.easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (options.bInsecure) {
        curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }
}

CHttpClient::~CHttpClient() {
    Curl().easy_cleanup(m_impl->handle);
}

CHttpResult CHttpClient::Fetch(const std::string& url, bool headOnly, std::uint64_t limit,
                               CHttpBody* body) {
    const CCurl& curl = Curl();
    CURL* handle = m_impl->handle;
    CTransfer transfer;
    transfer.handle = handle;
    transfer.body = body;
    transfer.limit = limit;
    m_impl->errorText[0] = '\0';
    curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (headOnly) {
        curl.easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        body->Begin();
    }
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl.easy_perform(handle);

    CHttpResult result;
    result.m_outcome = transfer.tooLong          ? CHttpResult::tooLong
                       : transfer.skippedTooMuch ? CHttpResult::answered
                                                 : OutcomeOf(code);
    ReadStatus(handle, &result);
    result.m_nBodyBytes = transfer.received;
    if (result.m_outcome != CHttpResult::answered && result.m_outcome != CHttpResult::tooLong) {
        result.m_strError = m_impl->errorText[0] ? m_impl->errorText : curl.easy_strerror(code);
    }
    return result;
}

CHttpResult CHttpClient::SendOnce(const CHttpRequest& request) {
    const CCurl& curl = Curl();
    CURL* handle = m_impl->handle;
    CHttpResult result;
    CFile bodyFile;
    CSending sending;
    sending.result = &result;
    if (!OpenBody(request, &bodyFile, &result)) {
        return result;
    }
    if (bodyFile.IsOpen()) {
        sending.bodyFile = &bodyFile;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        headers = curl.slist_append(headers, (name + ": " + value).c_str());
    }
    m_impl->errorText[0] = '\0';
    curl.easy_setopt(handle, CURLOPT_URL, request.strUrl.c_str());
    if (request.strMethod == "HEAD") {
        curl.easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (sending.bodyFile) {
        curl.easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl.easy_setopt(handle, CURLOPT_READFUNCTION, OnSendBodyBytes);
        curl.easy_setopt(handle, CURLOPT_READDATA, &sending);
        curl.easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(bodyFile.GetLength()));
        curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.strMethod.c_str());
    } else {
        curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.strMethod.c_str());
    }
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnAnswerHeader);
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, &sending);
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnAnswerText);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &sending);
    const CURLcode code = curl.easy_perform(handle);

    // The handle goes back to what Get and Head expect.
    curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    curl.easy_setopt(handle, CURLOPT_UPLOAD, 0L);
    curl.easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl.easy_setopt(handle, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
    // Without a header function, libcurl would hand headers to the write function with this.
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    curl.easy_setopt(handle, CURLOPT_READDATA, static_cast<void*>(nullptr));
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    curl.slist_free_all(headers);

    result.m_outcome = sending.readError.empty() ? OutcomeOf(code) : CHttpResult::failed;
    ReadStatus(handle, &result);
    if (!sending.readError.empty()) {
        result.m_strError = sending.readError;
    } else if (result.m_outcome != CHttpResult::answered) {
        result.m_strError = m_impl->errorText[0] ? m_impl->errorText : curl.easy_strerror(code);
    }
    return result;
}
