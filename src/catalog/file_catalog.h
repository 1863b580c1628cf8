// CFileCatalog: the ordered, owning list of catalogued files, with the root name and update
// URL that the manifests need.
//
// The members that make manifests live with the manifest code: GetKindName in
// manifest/kind_name.cpp, GetUrlPrefix and FormatJsonElement in manifest/json_element.cpp,
// SaveManifests and ComposeManifests in manifest/manifest_writer.cpp, PlanSave in
// manifest/save_plan.cpp. The rest are defined in
// catalog/file_catalog.cpp. Filling the window's list view is the window's own
// (app/file_list_fill.h).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "catalog/file_entry.h"
#include "catalog/path_index.h"
#include "framework/code_page.h"

class CManifestSink;
class CSaveReport;
struct CSaveOptions;
struct CSavePlan;

class CFileCatalog {
  public:
    // The most entries the catalogue holds; AddFile past it throws std::length_error.
    static constexpr std::size_t kMaxEntries = (std::size_t{1} << 30) - 1;

    CFileCatalog() = default;
    CFileCatalog(const CFileCatalog&) = delete;
    CFileCatalog& operator=(const CFileCatalog&) = delete;
    // Deletes every entry.
    virtual ~CFileCatalog();

    // Removes every entry for the same path, then measures the file and appends it. Returns
    // true when the file was measured and appended; false when it could not be measured
    // (the older entry is gone all the same). CFileException and std::length_error pass to
    // the caller with the catalogue unchanged but for the removal.
    bool AddFile(const std::wstring& path);
    // AddFile for a file measured elsewhere: removes every entry for `path`, then appends
    // `entry` (taking it) when it is not null; null stands for a file that could not be
    // measured. Returns whether an entry was appended. std::length_error passes as for AddFile.
    bool AddMeasured(const std::wstring& path, std::unique_ptr<CFileEntry> entry);
    // Removes `entry` from the catalogue and deletes it. Does nothing for null or for an
    // entry (a live object) that the catalogue does not hold.
    void RemoveEntry(CFileEntry* entry);
    // Removes and deletes every entry.
    void RemoveAll();

    // The kind of the relative folder `relativeDir`: the path segment after the first
    // "app/games/" in it (anywhere, case-sensitive), empty when there is none or when no "/"
    // closes the segment. Reads no catalogue state and cannot fail.
    static std::wstring GetKindName(const std::wstring& relativeDir);

    // The start of every element's URL: "<m_strUpdateURL>/<rootName>/".
    std::wstring GetUrlPrefix(const std::wstring& rootName) const;

    // Sets the entry's m_strURL to GetUrlPrefix(rootName) followed by "<relative folder><file
    // name>" and stores in `element` the entry's JSON element: name, MD5, full length,
    // relative folder and URL, each escaped for JSON and converted into m_codePage. Sets
    // `replaced`, when given, to whether a character that the code page lacks was replaced
    // in the entry's own texts (the URL's start, the same in every element, is not counted:
    // convert GetUrlPrefix to learn of it). Returns false, touching nothing, only for a null
    // entry. Call it with m_lock held.
    bool FormatJsonElement(CFileEntry* entry, std::string* element, const std::wstring& rootName,
                           bool* replaced = nullptr);

    // Writes the manifests into `folder`: 0.json with every entry that has no kind, one
    // "<kind>.json" with every entry of each kind (kinds in order of first appearance,
    // entries in catalogue order), and LuaGameVersion.ini listing each manifest written with
    // the MD5 of its bytes. URLs carry m_strRootName.
    //
    // Every file is first written under a temporary name beside its target and all are put
    // in place together, LuaGameVersion.ini last, so that on any failure to create, write or
    // replace a file the folder keeps exactly the files it had and no temporary file is left.
    // The save holds the folder's lock from before its first file to after its last, waiting
    // for another save into the folder as `options` say, and first repairs what a save cut
    // short left there (manifest/staged_files.h, manifest/save_recovery.h).
    // A kind is refused, and its manifest not written, when its file would be another
    // manifest's (the kind "0" is 0.json's) or a device (on Windows, see IsReservedFileName),
    // or its name cannot be written faithfully in m_codePage and the version file; the other
    // manifests are still written, and the
    // refused kind's entries are in no manifest (they never go to 0.json).
    //
    // Returns true when every manifest was written. Otherwise returns false and, when
    // `report` is given, lists there each file not written and why. CFileException from a
    // failed write or close passes to the caller after the temporary files are removed.
    bool SaveManifests(const std::wstring& folder, CSaveReport* report = nullptr);
    bool SaveManifests(const std::wstring& folder, CSaveReport* report,
                       const CSaveOptions& options);

    // Finds what SaveManifests(folder, report, options) would do, touching nothing: which
    // files it would replace, add, leave unchanged and remove, and what it would refuse.
    // Takes no folder lock and repairs nothing. Returns false when the save would be
    // refused or the previous version file cannot be read (`plan`'s report says why).
    // CFileException from a read passes to the caller.
    bool PlanSave(const std::wstring& folder, CSavePlan* plan, const CSaveOptions& options);

    // Composes the files that SaveManifests writes, in its order and with its refusals,
    // into `sink`: each manifest, then LuaGameVersion.ini. Lists in `report` each refused
    // kind, each entry whose texts had replacements, and a file that could not be created;
    // returns false after such a file, handing nothing more to the sink. Up to `threads`
    // manifests are composed at once, the calling thread composing one of them; with 1, no
    // thread is started. Holds m_lock for its run.
    bool ComposeManifests(CManifestSink& sink, CSaveReport& report, unsigned threads = 1);

    // The entries, oldest first. Read them only while no other thread changes the catalogue.
    const std::list<CFileEntry*>& Entries() const { return m_entries; }

    // The root name that each new entry copies; written by the caller before AddFile.
    std::wstring m_strRootName;
    // The folder the operator added, whose last component is the root name; each new entry
    // takes its relative folder from the path below it. Written by the caller with
    // m_strRootName.
    std::wstring m_strRootFolder;
    // The catalogue in order of addition, oldest first. Owning.
    std::list<CFileEntry*> m_entries;
    // Guards m_entries; every operation holds it for its whole run.
    std::recursive_mutex m_lock;
    // The base of every download URL.
    std::wstring m_strUpdateURL;
    // The encoding of the manifests' texts: the process's conversion code page unless the
    // caller chooses another.
    CCodePage m_codePage;

  private:
    using Position = CPathIndex::Position;

    // Removes every entry for `path`, whose CPathIndex::Hash is `hash`.
    void EraseSamePath(std::wstring_view path, std::size_t hash);
    // Appends `entry`, whose path the catalogue does not hold and has the CPathIndex::Hash
    // `hash`.
    void Append(std::unique_ptr<CFileEntry> entry, std::size_t hash);
    // Unlinks the entry at `position`, whose path has the CPathIndex::Hash `hash`, from the
    // list and the index and deletes it.
    void Erase(Position position, std::size_t hash);

    // The position of every entry, found by its path, so that adding and removing need no
    // walk of the list.
    CPathIndex m_byPath;
};
