// CPublishTarget: where a release is published, a WebDAV server, an S3 bucket or a folder,
// behind one set of operations on files named by their path below the target's base.
// Paths are UTF-8, "/"-separated, without a "/" at either end ("game/data/a.pak"); each
// implementation encodes them as its protocol wants. One target is used by one thread at a
// time: for transfers at once, open one target on each thread.
#pragma once

#include <cstdint>
#include <string>

// What became of one operation, after the retries of the transport.
struct CTargetResult {
    enum Outcome {
        // It took effect.
        done,
        // Nothing is at the path (Stat, Delete, and the source of Copy).
        missing,
        // The target refused it and would refuse it again: no right, wrong credentials, a
        // request it does not serve (the 4xx answers). Nothing was changed.
        refused,
        // The target failed or could not be reached, or the local file could not be read.
        failed,
    };

    Outcome m_outcome = failed;
    // Stat: the file's length in bytes.
    std::uint64_t m_nSize = 0;
    // Stat and Put: the ETag the server gives the file, without its quotes; empty when it
    // gives none. On S3, a file put in one part has its MD5 in lower-case hex as its ETag.
    std::string m_strETag;
    // Unless done: what failed, naming the operation and the URL or path (never a credential):
    // "PUT http://host/a/b.pak: HTTP 403 (Forbidden)".
    std::string m_strMessage;
    // How many requests the operation sent, retries included.
    unsigned m_nRequests = 0;
};

class CPublishTarget {
  public:
    virtual ~CPublishTarget() = default;

    // The target for messages: its URL without credentials, or its folder.
    virtual std::string Describe() const = 0;

    // Each operation first refuses a path that IsTargetPath (target_url.h) rejects, so that no
    // path can name anything outside the target.

    // Puts the bytes of the local file `source` at `path`, replacing what is there, and makes
    // the folders above it that are missing. The body is streamed from the disk. `md5`, when
    // given, is the MD5 the bytes must have (32 hex digits): a target that can have the
    // server check it (S3, with Content-MD5) does, and a body that arrives otherwise is refused
    // by the server and changes nothing.
    CTargetResult Put(const std::string& path, const std::wstring& source,
                      const std::string& md5 = {});

    // Copies the file at `from` to `to` on the target itself, replacing what is at `to`,
    // without sending its bytes again; missing when nothing is at `from`.
    CTargetResult Copy(const std::string& from, const std::string& to);

    // Removes the file at `path`; missing when nothing was there (S3 cannot tell: done).
    CTargetResult Delete(const std::string& path);

    // The length and ETag of the file at `path`; missing when nothing is there.
    CTargetResult Stat(const std::string& path);

  private:
    // The operations of each kind of target, on paths that were checked.
    virtual CTargetResult DoPut(const std::string& path, const std::wstring& source,
                                const std::string& md5) = 0;
    virtual CTargetResult DoCopy(const std::string& from, const std::string& to) = 0;
    virtual CTargetResult DoDelete(const std::string& path) = 0;
    virtual CTargetResult DoStat(const std::string& path) = 0;
};
