// The files that a run of the command line writes: its output folder's release and the
// files of its saves, and its digest cache. They are left out of the catalogue wherever the
// walk meets them, known by the identity of the folder that holds them and their names, not
// by the path's text, so that a link or a bind mount is seen through.
#pragma once

#include <string>
#include <vector>

#include "framework/file_identity.h"

class COwnFiles {
  public:
    // The files that a save uses in the output folder `folder`, a full path (see
    // IsSaveFileName). Its identity is read now: add it once it exists.
    void AddOutputFolder(const std::wstring& folder);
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
    };
    void Add(const std::wstring& folder, std::wstring name);

    std::vector<CPlace> m_places;
};
