#include "catalog/folder_scan.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "catalog/folder_lister.h"
#include "framework/file_find.h"
#include "framework/file_identity.h"
#include "framework/path.h"

namespace {

// One folder of the walk: its enumeration stays open until its last item is handled.
struct CScanLevel {
    CFileFind m_find;
    // Whether the enumeration has an item that FindNextFile has not yet made current.
    bool m_bMore = false;
    bool m_bIdentified = false;
    CFileIdentity m_identity;
    // With a lister, the folders of the enumeration in order, each with the exclusion's
    // answer, asked once, and its handle when it was asked for; and the next one's place.
    struct CFolder {
        bool m_bExcluded = false;
        std::shared_ptr<CFolderLister::CAhead> m_ahead;
    };
    std::vector<CFolder> m_folders;
    std::size_t m_nNextFolder = 0;
};

// The walk as an explicit stack of levels, so that no depth of the tree can exhaust the
// machine stack. A directory already being walked higher up (reached again through a link
// or junction) is not entered a second time.
class CFolderWalk {
  public:
    // `onFile` is called with each file found, on the enumeration that found it; every item
    // left out goes to `skipped` when it is given; `exclusion`, when given, is asked about
    // every item first.
    // `lister`, when given, lists the folders ahead of the walk.
    CFolderWalk(const std::wstring& folder, std::function<void(const CFileFind&)> onFile,
                std::vector<CScanSkip>* skipped = nullptr, CScanExclusion* exclusion = nullptr,
                CFolderLister* lister = nullptr)
        : m_strRootFolder(GetFullPath(folder)),
          m_onFile(std::move(onFile)),
          m_skipped(skipped),
          m_exclusion(exclusion),
          m_lister(lister) {}

    const std::wstring& RootFolder() const { return m_strRootFolder; }

    void Run() {
        Enter(m_strRootFolder, nullptr);
        while (!m_levels.empty()) {
            CScanLevel& level = m_levels.back();
            if (!level.m_bMore) {
                Leave();
                continue;
            }
            level.m_bMore = level.m_find.FindNextFile();
            if (level.m_find.MatchesMask(FILE_ATTRIBUTE_DIRECTORY)) {
                if (m_lister && !level.m_find.IsDots()) {
                    CScanLevel::CFolder folder = std::move(level.m_folders[level.m_nNextFolder++]);
                    if (!Counted(folder.m_bExcluded, true)) {
                        Enter(level.m_find.GetFilePath(), folder.m_ahead.get());
                    }
                } else if (!level.m_find.IsDots() && !IsExcluded(level.m_find, true)) {
                    Enter(level.m_find.GetFilePath(), nullptr);
                }
            } else if (IsExcluded(level.m_find, false)) {
                continue;
            } else if (level.m_find.MatchesMask(FILE_ATTRIBUTE_DEVICE)) {
                Skip(level.m_find.GetFilePath(), CScanSkip::notRegularFile);
            } else {
                m_onFile(level.m_find);
            }
        }
    }

  private:
    // Whether the exclusion leaves out the item at `path`, one of the walk's paths.
    bool Excludes(const std::wstring& path, bool isFolder) const {
        if (!m_exclusion) {
            return false;
        }
        // Every path of the walk starts with the root folder and a separator (a drive root
        // ends with its own).
        const std::size_t prefix =
            m_strRootFolder.size() + (m_strRootFolder.back() == kPathSeparator ? 0 : 1);
        std::wstring below = path.substr(std::min(prefix, path.size()));
        std::replace(below.begin(), below.end(), kPathSeparator, L'/');
        return m_exclusion->m_isExcluded(below, isFolder);
    }

    // Returns `excluded`, the exclusion's answer for an item, counting the item when it is
    // left out.
    bool Counted(bool excluded, bool isFolder) {
        if (excluded) {
            ++(isFolder ? m_exclusion->m_nFolders : m_exclusion->m_nFiles);
        }
        return excluded;
    }

    // Whether the exclusion leaves out the current item of `find`, counting it when it does.
    bool IsExcluded(const CFileFind& find, bool isFolder) {
        return m_exclusion && Counted(Excludes(find.GetFilePath(), isFolder), isFolder);
    }

    // Starts walking `folder` on top of the stack, unless it is already being walked or
    // cannot be enumerated; `ahead` is its handle when the lister was asked for it. A folder
    // whose identity cannot be read is walked all the same: the walk still ends, since
    // every level makes the path longer.
    void Enter(const std::wstring& folder, CFolderLister::CAhead* ahead) {
        CFolderListing listing;
        if (ahead) {
            m_lister->Take(*ahead, &listing);
        } else {
            listing.m_bIdentified = GetFileIdentity(folder, &listing.m_identity);
        }
        if (listing.m_bIdentified && m_walking.contains(listing.m_identity)) {
            Skip(folder, CScanSkip::loop);
            return;
        }
        if (!ahead) {
            EnumerateFolder(folder, &listing);
        }
        if (!listing.m_bFound) {
            // A folder without any name, not even "." (a drive root), is merely empty.
            if (listing.m_dwError != ERROR_FILE_NOT_FOUND) {
                Skip(folder, CScanSkip::folderNotListed, listing.m_dwError);
            }
            return;
        }
        CScanLevel& level = m_levels.emplace_back();
        level.m_find = std::move(listing.m_find);
        level.m_bMore = true;
        if (listing.m_bIdentified) {
            level.m_bIdentified = true;
            level.m_identity = listing.m_identity;
            m_walking.insert(listing.m_identity);
        }
        if (m_lister) {
            // Those the exclusion leaves out are never read.
            std::vector<std::wstring> kept;
            for (std::wstring& path : level.m_find.GetFolderPaths()) {
                const bool excluded = Excludes(path, true);
                level.m_folders.push_back({excluded, nullptr});
                if (!excluded) {
                    kept.push_back(std::move(path));
                }
            }
            std::vector<std::shared_ptr<CFolderLister::CAhead>> handles = m_lister->Ask(kept);
            auto handle = handles.begin();
            for (CScanLevel::CFolder& folder : level.m_folders) {
                if (!folder.m_bExcluded) {
                    folder.m_ahead = std::move(*handle++);
                }
            }
        }
    }

    void Skip(const std::wstring& path, CScanSkip::Reason reason, DWORD error = ERROR_SUCCESS) {
        if (m_skipped) {
            m_skipped->push_back({path, reason, error});
        }
    }

    // Ends the folder on top of the stack.
    void Leave() {
        if (m_levels.back().m_bIdentified) {
            m_walking.erase(m_levels.back().m_identity);
        }
        m_levels.pop_back();
    }

    const std::wstring m_strRootFolder;
    const std::function<void(const CFileFind&)> m_onFile;
    std::vector<CScanSkip>* const m_skipped;
    CScanExclusion* const m_exclusion;
    CFolderLister* const m_lister;
    // References to levels stay valid while levels are added and removed at the end.
    std::deque<CScanLevel> m_levels;
    std::set<CFileIdentity> m_walking;
};

}  // namespace

std::wstring GetRootName(const std::wstring& folder) {
    const size_t separator = folder.rfind(kPathSeparator);
    return separator == std::wstring::npos ? folder : folder.substr(separator + 1);
}

void WalkFolder(const std::wstring& folder, const std::wstring& rootName,
                const std::function<void(std::wstring path,
                                         const std::shared_ptr<const CPendingRoot>& root)>& onFile,
                std::vector<CScanSkip>* skipped, CScanExclusion* exclusion, CFolderLister* lister) {
    if (folder.empty()) {
        return;
    }
    // One root for all the files of the folder.
    std::shared_ptr<const CPendingRoot> root;
    CFolderWalk walk(
        folder, [&](const CFileFind& find) { onFile(find.GetFilePath(), root); }, skipped,
        exclusion, lister);
    root = std::make_shared<const CPendingRoot>(CPendingRoot{rootName, walk.RootFolder()});
    walk.Run();
}

void ScanFolder(CFileCatalog& catalog, const std::wstring& folder, const std::wstring& rootName,
                std::vector<CScanSkip>* skipped, std::vector<std::wstring>* unmeasured) {
    CMeasuringPipeline pipeline(catalog, 0, {}, unmeasured);
    WalkFolder(
        folder, rootName,
        [&](std::wstring path, const std::shared_ptr<const CPendingRoot>& root) {
            pipeline.Add(std::move(path), root);
        },
        skipped);
    pipeline.Finish();
}
