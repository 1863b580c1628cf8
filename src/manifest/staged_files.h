// CStagedFiles: files written under temporary names beside their targets and put in place
// together, or not at all.
#pragma once

#include <string>
#include <vector>

class CStagedFiles {
  public:
    CStagedFiles() = default;
    CStagedFiles(const CStagedFiles&) = delete;
    CStagedFiles& operator=(const CStagedFiles&) = delete;
    // Removes every temporary file that was not put in place, never throwing.
    ~CStagedFiles();

    // Registers `target` and returns the temporary path, in the same folder, at which the
    // caller writes its new content.
    std::wstring Add(const std::wstring& target);

    // Puts every temporary file in place over its target, in the order added. Before any
    // target is replaced, a copy of each existing one is kept, so that when a target cannot
    // be replaced the targets already replaced get their previous files back: then returns
    // false with `failedTarget` and the last error set, and every target is as it was. The
    // copies are removed at the end; one that cannot be removed is listed by Leftovers().
    bool Commit(std::wstring* failedTarget);

    // The targets, in the order added.
    std::vector<std::wstring> Targets() const;

    // Files of ours that remain in the folders: copies or temporary files that could not
    // be removed.
    const std::vector<std::wstring>& Leftovers() const { return m_leftovers; }

  private:
    struct Staged {
        std::wstring target;
        std::wstring temporary;
        // The copy of the previous target; empty when there was none.
        std::wstring previous;
        bool inPlace = false;
    };

    // Copies the existing `file` to `copy`; sets `existed` to whether there was a file.
    // Returns false, with the last error set, when it cannot be copied.
    static bool CopyPrevious(const std::wstring& file, const std::wstring& copy, bool* existed);
    // Puts the previous files back over the targets already replaced and removes every
    // temporary file and copy; afterwards nothing is staged.
    void RollBack();
    // Removes `file` if it exists; remembers it as left over when it cannot be removed.
    void Discard(const std::wstring& file);

    std::vector<Staged> m_files;
    std::vector<std::wstring> m_leftovers;
};
