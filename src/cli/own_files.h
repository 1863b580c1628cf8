// The files that a run of the command line writes: its output folder's release and the
// files of its saves, and its digest cache. They are left out of the catalogue wherever the
// walk meets them, known by the identity of the folder that holds them and their names, not
// by the path's text, so that a link or a bind mount is seen through.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/code_page.h"
#include "framework/file_identity.h"

class COwnFiles {
  public:
    // The files that a save uses in the output folder `folder`, a full path: the version
    // file, the lock, the journal, the files of a save's run, and the manifests. With
    // `listedIn`, the manifests are 0.json and those that the version file there lists, read
    // in that encoding when a manifest's name is first met, and any other file is the tree's;
    // without it, every name a save may write (any "*.json"). Its identity is read now: add
    // it once it exists.
    void AddOutputFolder(const std::wstring& folder, const CCodePage* listedIn);
    // The file `path`, a full path, and the temporary files that its saving puts beside it
    // ("<name>.<run>.tmp"). Its folder's identity is read now.
    void AddFile(const std::wstring& path);

    // Whether the file at the full path `path` is one of them: its name is one of theirs,
    // and its folder is theirs, by path or by identity.
    bool Holds(const std::wstring& path) const;

  private:
    struct CPlace {
        std::wstring m_strFolder;
        bool m_bIdentified = false;
        CFileIdentity m_identity;
        // The file's name; empty for an output folder.
        std::wstring m_strName;
        // For an output folder: its encoding, and the name keys of the manifests that its
        // version file lists, once read.
        std::optional<CCodePage> m_codePage;
        mutable std::optional<std::vector<std::wstring>> m_listedManifests;
    };
    void Add(const std::wstring& folder, std::wstring name);
    // Whether `name` is one of the save's files in the output folder `place`.
    bool IsSaveFileIn(const CPlace& place, const std::wstring& name) const;

    std::vector<CPlace> m_places;
    // Guards the lists of listed manifests, which the walk's threads read as they meet them.
    mutable std::unique_ptr<std::mutex> m_listedLock = std::make_unique<std::mutex>();
};
