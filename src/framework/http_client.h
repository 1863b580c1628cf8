// Fetching URLs over HTTP and HTTPS as an update client does: one connection kept alive
// from request to request, redirects followed up to a limit, connect and stall timeouts,
// retries with backoff, bodies streamed to the caller and never read beyond a limit.
// libcurl on Linux, WinHTTP on Windows; nothing outside the framework sees either.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CFile;

struct CHttpOptions {
    // How long a connection (TCP and TLS) may take to open.
    unsigned nConnectTimeoutSeconds = 15;
    // How long a transfer may go without receiving a byte before it is given up.
    unsigned nStallTimeoutSeconds = 30;
    // How many redirects are followed; one more is an error.
    unsigned nMaxRedirects = 5;
    // How many times a request is repeated after a 5xx answer or a dropped connection.
    unsigned nRetries = 3;
    // The wait before the first retry; each further one waits twice as long as the last.
    unsigned nFirstBackoffMilliseconds = 500;
    // Accept any https certificate and host name. Off unless the operator asks.
    bool bInsecure = false;
    // The User-Agent header.
    std::string strUserAgent = "tarnvel";
};

// Receives a body as it arrives.
class CHttpBody {
  public:
    virtual ~CHttpBody() = default;
    // Called before the first byte of every attempt: a retried request starts over.
    virtual void Begin() = 0;
    // Called with the next bytes of the body, in order.
    virtual void Receive(std::string_view bytes) = 0;
};

// A request of any method, for writing to a server (PUT, MKCOL, COPY, DELETE, HEAD, ...).
struct CHttpRequest {
    using CHeaderPairs = std::vector<std::pair<std::string, std::string>>;
    std::string strMethod;
    // ASCII, percent-encoded already.
    std::string strUrl;
    // Sent as they stand, after the client's own (Host, User-Agent, Content-Length).
    CHeaderPairs headers;
    // The file whose bytes are the body, streamed from the disk and read again from its start
    // on every attempt; empty for a request without a body.
    std::wstring strBodyFile;
};

// What became of one request, after its retries.
struct CHttpResult {
    enum Outcome {
        // The server answered with `m_nStatus`; for a GET the whole body went to the
        // receiver.
        answered,
        // The body is longer than the limit: its Content-Length said so, or it went on
        // past the limit, and the transfer was ended there.
        tooLong,
        // No connection could be opened: refused, unreachable, or a host name that
        // does not resolve.
        cannotConnect,
        // The connection took longer than the connect timeout, or the transfer stalled
        // longer than the stall timeout.
        timedOut,
        // The connection closed or was reset before the answer was complete.
        dropped,
        // More redirects than the limit.
        tooManyRedirects,
        // The TLS handshake failed or the certificate could not be verified.
        tlsFailure,
        // The URL is malformed or its scheme is neither http nor https.
        badUrl,
        // Anything else the library reports.
        failed,
    };

    Outcome m_outcome = failed;
    // The status of the last answer (after redirects); 0 when there was none.
    long m_nStatus = 0;
    // The length the last answer declared (Content-Length), when it declared one.
    std::optional<std::uint64_t> m_nDeclaredLength;
    // How many body bytes the last attempt passed to the receiver.
    std::uint64_t m_nBodyBytes = 0;
    // The library's or the system's own words for an outcome other than answered.
    std::string m_strError;
    // How many times the request was sent.
    unsigned m_nAttempts = 0;
    // Send only: the headers of the last answer, in order, names as the server wrote them.
    std::vector<std::pair<std::string, std::string>> m_responseHeaders;
    // Send only: the start of the last answer's body (an error's explanation), at most
    // kMaxResponseText bytes.
    std::string m_strResponseText;
    static constexpr std::size_t kMaxResponseText = 64 * 1024;
};

// One client: one connection at a time, reused from request to request; for several
// transfers at once, use one client on each thread. Not safe to share between threads.
class CHttpClient {
  public:
    explicit CHttpClient(const CHttpOptions& options);
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // GETs `url` (ASCII, percent-encoded already) and streams its body to `body`, ending
    // the transfer with tooLong as soon as the body is known to hold more than `limit`
    // bytes (the receiver has then seen at most `limit` + 1 of them). An answer of 5xx
    // and a dropped connection are retried, after the backoff, as the options say.
    CHttpResult Get(const std::string& url, std::uint64_t limit, CHttpBody* body);

    // Asks for the headers of `url` alone (HEAD), retried as Get is.
    CHttpResult Head(const std::string& url);

    // Sends `request` and keeps the answer's headers and the start of its body. Redirects
    // are not followed: a 3xx answer is the result. Retried as Get is; a body file that
    // cannot be opened or read ends the request as failed, naming the file.
    CHttpResult Send(const CHttpRequest& request);

  private:
    // Opens the body file of `request` into `file`, when it has one. Returns false, with
    // `result` failed and naming the file, when it cannot be opened.
    static bool OpenBody(const CHttpRequest& request, CFile* file, CHttpResult* result);
    // One attempt of Send, without retries.
    CHttpResult SendOnce(const CHttpRequest& request);
    // `attempt` repeated while its outcome calls for a retry, with the backoff between.
    template <typename Attempt>
    CHttpResult Repeat(const Attempt& attempt);

    // One attempt, without retries.
    CHttpResult Fetch(const std::string& url, bool headOnly, std::uint64_t limit, CHttpBody* body);
    // Get and Head: Fetch repeated while its outcome calls for a retry.
    CHttpResult FetchWithRetries(const std::string& url, bool headOnly, std::uint64_t limit,
                                 CHttpBody* body);

    struct CImpl;
    CHttpOptions m_options;
    std::unique_ptr<CImpl> m_impl;
};

// The value of the answer's first header named `name` (any case); empty when there is none.
std::string FindResponseHeader(const CHttpResult& result, std::string_view name);

// The outcome's name for messages ("the connection was dropped").
std::string DescribeHttpOutcome(const CHttpResult& result);
