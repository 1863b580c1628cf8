// CWebDavTarget: a WebDAV server over http or https (nginx's DAV module, Apache's mod_dav,
// and the like). PUT puts a file, MKCOL makes the folders a server wants made first (Apache
// answers 409 to a PUT into a missing folder), COPY copies on the server, DELETE removes,
// HEAD gives a file's length. nginx makes a PUT's folders itself but not a COPY's, Apache
// neither: the folders above a copy's destination are made first. A login, when given, is sent as
// HTTP Basic authentication.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "framework/http_client.h"
#include "publish/netrc.h"
#include "publish/publish_target.h"

class CWebDavTarget : public CPublishTarget {
  public:
    // The target at `baseUrl` ("http://host:port/base", percent-encoded, no credentials, no
    // "/" at its end), with `login` for every request when given.
    CWebDavTarget(std::string baseUrl, std::optional<CLogin> login, const CHttpOptions& options);

    std::string Describe() const override { return m_strBaseUrl; }

  private:
    CTargetResult DoPut(const std::string& path, const std::wstring& source,
                        const std::string& md5) override;
    CTargetResult DoCopy(const std::string& from, const std::string& to) override;
    CTargetResult DoDelete(const std::string& path) override;
    CTargetResult DoStat(const std::string& path) override;

    // The URL of `path`.
    std::string UrlOf(const std::string& path) const;
    // Sends `method` for `path` with `headers` and the body file `source` (empty: none).
    CHttpResult Send(const std::string& method, const std::string& path, const std::wstring& source,
                     CHttpRequest::CHeaderPairs headers = {});
    // MKCOL of every folder above `path`, the base's own included, from the top, but for
    // those known to exist; one that exists already is fine. Returns the failure of the
    // first that could not be made, or done.
    CTargetResult MakeParents(const std::string& path, unsigned* requests);

    std::string m_strBaseUrl;
    // "scheme://authority" of the base URL, and its path ("a/b", encoded; may be empty).
    std::string m_strOrigin;
    std::string m_strBasePath;
    // The folders, as paths below the origin, that were made or found to exist.
    std::set<std::string> m_knownFolders;
    std::string m_strAuthorization;
    CHttpClient m_client;
};
