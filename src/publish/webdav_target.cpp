#include "publish/webdav_target.h"

#include "publish/base64.h"
#include "publish/http_outcome.h"
#include "publish/target_url.h"

namespace {

class CDiscardedBody : public CHttpBody {
  public:
    void Begin() override {}
    void Receive(std::string_view) override {}
};

bool Answered(const CHttpResult& result, long status) {
    return result.m_outcome == CHttpResult::answered && result.m_nStatus == status;
}

}  // namespace

CWebDavTarget::CWebDavTarget(std::string baseUrl, std::optional<CLogin> login,
                             const CHttpOptions& options)
    : m_strBaseUrl(std::move(baseUrl)), m_client(options) {
    CTargetUrl parts;
    if (ParseTargetUrl(m_strBaseUrl, &parts)) {
        m_strOrigin = parts.strScheme + "://" + parts.strAuthority;
        m_strBasePath = parts.strPath;
    }
    if (login) {
        m_strAuthorization = "Basic " + Base64(login->strUser + ":" + login->strPassword);
    }
}

std::string CWebDavTarget::UrlOf(const std::string& path) const {
    return m_strBaseUrl + "/" + UriEncode(path, true);
}

CHttpResult CWebDavTarget::Send(const std::string& method, const std::string& path,
                                const std::wstring& source, CHttpRequest::CHeaderPairs headers) {
    CHttpRequest request{method, UrlOf(path), std::move(headers), source};
    if (!m_strAuthorization.empty()) {
        request.headers.emplace_back("Authorization", m_strAuthorization);
    }
    return m_client.Send(request);
}

CTargetResult CWebDavTarget::MakeParents(const std::string& path, unsigned* requests) {
    const std::string full =
        (m_strBasePath.empty() ? "" : m_strBasePath + "/") + UriEncode(path, true);
    for (size_t slash = full.find('/'); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        const std::string folder = full.substr(0, slash);
        if (m_knownFolders.count(folder)) {
            continue;
        }
        CHttpRequest request{"MKCOL", m_strOrigin + "/" + folder + "/", {}, {}};
        if (!m_strAuthorization.empty()) {
            request.headers.emplace_back("Authorization", m_strAuthorization);
        }
        const CHttpResult made = m_client.Send(request);
        *requests += made.m_nAttempts;
        // 405: the folder is there already.
        if (!Answered(made, 405)) {
            CTargetResult result = TargetResultOf(made, "MKCOL", request.strUrl);
            if (result.m_outcome != CTargetResult::done) {
                return result;
            }
        }
        m_knownFolders.insert(folder);
    }
    CTargetResult done;
    done.m_outcome = CTargetResult::done;
    return done;
}

CTargetResult CWebDavTarget::DoPut(const std::string& path, const std::wstring& source,
                                   const std::string&) {
    CHttpResult sent = Send("PUT", path, source);
    unsigned requests = sent.m_nAttempts;
    // 409: a folder above the file is missing, and this server wants it made first.
    if (Answered(sent, 409)) {
        CTargetResult made = MakeParents(path, &requests);
        if (made.m_outcome != CTargetResult::done) {
            made.m_nRequests = requests;
            return made;
        }
        sent = Send("PUT", path, source);
        requests += sent.m_nAttempts;
    }
    CTargetResult result = TargetResultOf(sent, "PUT", UrlOf(path));
    result.m_strETag = ETagOf(sent);
    result.m_nRequests = requests;
    return result;
}

CTargetResult CWebDavTarget::DoCopy(const std::string& from, const std::string& to) {
    unsigned requests = 0;
    CTargetResult made = MakeParents(to, &requests);
    if (made.m_outcome != CTargetResult::done) {
        made.m_nRequests = requests;
        return made;
    }
    const CHttpResult sent =
        Send("COPY", from, {}, {{"Destination", UrlOf(to)}, {"Overwrite", "T"}});
    CTargetResult result = TargetResultOf(sent, "COPY", UrlOf(from));
    result.m_nRequests = requests + sent.m_nAttempts;
    return result;
}

CTargetResult CWebDavTarget::DoDelete(const std::string& path) {
    return TargetResultOf(Send("DELETE", path, {}), "DELETE", UrlOf(path));
}

CTargetResult CWebDavTarget::DoStat(const std::string& path) {
    const CHttpResult sent = Send("HEAD", path, {});
    CTargetResult result = TargetResultOf(sent, "HEAD", UrlOf(path));
    if (result.m_outcome == CTargetResult::done) {
        std::optional<std::uint64_t> length = sent.m_nDeclaredLength;
        if (!length) {
            // Apache leaves the length out of its answer to a HEAD of an empty file: a GET
            // that ends at the first byte of the body tells it.
            CDiscardedBody discarded;
            const CHttpResult got = m_client.Get(UrlOf(path), 0, &discarded);
            result.m_nRequests += got.m_nAttempts;
            if (got.m_outcome == CHttpResult::answered && got.m_nStatus == 200) {
                length = got.m_nBodyBytes;
            }
        }
        if (length) {
            result.m_nSize = *length;
        } else {
            result.m_outcome = CTargetResult::failed;
            result.m_strMessage = "HEAD " + RedactUrl(UrlOf(path)) + ": the answer gives no length";
        }
        result.m_strETag = ETagOf(sent);
    }
    return result;
}
