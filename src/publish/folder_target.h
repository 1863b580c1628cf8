// CFolderTarget: a folder that a web server serves (a mounted web root or share). A file is
// written under a name of its own beside its target, forced to the disk, and renamed over
// the target in one step, as the save puts its manifests in place: a reader sees the old
// file or the new one, never a part.
#pragma once

#include <string>

#include "publish/publish_target.h"

class CFolderTarget : public CPublishTarget {
  public:
    // The target in the existing folder `root`.
    explicit CFolderTarget(std::wstring root);

    std::string Describe() const override;

  private:
    CTargetResult DoPut(const std::string& path, const std::wstring& source,
                        const std::string& md5) override;
    CTargetResult DoCopy(const std::string& from, const std::string& to) override;
    CTargetResult DoDelete(const std::string& path) override;
    CTargetResult DoStat(const std::string& path) override;

    // The full path of `path` below the root.
    std::wstring PathOf(const std::string& path) const;

    std::wstring m_strRoot;
};
