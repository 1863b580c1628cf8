/*
 * Guards the operations of a target: each public call passes its paths through IsTargetPath and
 * hands them to the derived class's Do method only when they pass. A path that fails comes back as
 * refused, named in the message, without the derived class being called.
 */
#include "publish/publish_target.h"

#include "publish/target_url.h"

namespace {

// The refusal of a path that could name something outside the target.
CTargetResult Unsafe(const std::string& path) {
    CTargetResult result;
    result.m_outcome = CTargetResult::refused;
    result.m_strMessage = "not a path below the target: \"" + path + "\"";
    return result;
}

}  // namespace

CTargetResult CPublishTarget::Put(const std::string& path, const std::wstring& source,
                                  const std::string& md5) {
    return IsTargetPath(path) ? DoPut(path, source, md5) : Unsafe(path);
}

CTargetResult CPublishTarget::Copy(const std::string& from, const std::string& to) {
    // The source is checked first, so when both paths are bad the message names `from`.
    if (!IsTargetPath(from)) {
        return Unsafe(from);
    }
    return IsTargetPath(to) ? DoCopy(from, to) : Unsafe(to);
}

CTargetResult CPublishTarget::Delete(const std::string& path) {
    return IsTargetPath(path) ? DoDelete(path) : Unsafe(path);
}

CTargetResult CPublishTarget::Stat(const std::string& path) {
    return IsTargetPath(path) ? DoStat(path) : Unsafe(path);
}
