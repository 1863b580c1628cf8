// CStagedFiles: files of one save written under the run's own names beside their targets
// (save_names.h) and put in place together, or not at all, with a journal (save_journal.h)
// that lets the next save finish or undo the work of a process that died meanwhile. The
// caller holds the folder's lock throughout.
#pragma once

#include <string>
#include <vector>

class CStagedFiles {
  public:
    // Files for the folder `folder` under the run id `runId`.
    CStagedFiles(std::wstring folder, std::wstring runId);
    CStagedFiles(const CStagedFiles&) = delete;
    CStagedFiles& operator=(const CStagedFiles&) = delete;
    // Unless committed: removes every staged file, and the journal unless an undo failed.
    // Never throws.
    ~CStagedFiles();

    // Writes the journal in state "staging", before the first staged file. Returns false,
    // with the last error set, when it cannot be written.
    bool Begin();

    // Registers the target `name`, a plain name in the folder, and returns the path at
    // which the caller creates its new content, with CFile::modeCreateNew: the path is
    // this run's alone, and the create fails rather than write through anything there.
    std::wstring Add(const std::wstring& name);

    // Registers `name`, a plain name in the folder, as a file that the commit removes,
    // after every staged file is in place. Call it after the last Add.
    void Remove(const std::wstring& name);

    // Puts every staged file in place over its target, in the order added, then removes
    // the files registered by Remove. The caller has flushed and closed every staged file.
    // A staged file whose bytes equal its target's is discarded instead, and the target left
    // untouched. Then the journal is rewritten in state "committing" and the folder flushed;
    // then, file by file, an existing target is renamed to its backup name (never copied)
    // and the staged file renamed to the target, and each file to remove that exists is
    // renamed to its backup name.
    // When a rename fails, everything done is undone in reverse, and the function returns
    // false with `failedName` and the last error set: the folder then holds its previous
    // files again. If the undo fails too, Unfinished() tells so: the journal stays for the
    // next save to complete the commit. At the end the backups and the journal are
    // removed and the folder flushed; one that cannot be removed is listed by Leftovers().
    bool Commit(std::wstring* failedName);

    // Whether a failed commit could not be undone (see Commit).
    bool Unfinished() const { return m_bUnfinished; }

    // The names of the targets that the commit replaces or creates, in the order added.
    std::vector<std::wstring> Targets() const;
    // The names of the targets left untouched because their bytes were the new ones.
    std::vector<std::wstring> Unchanged() const;
    // The names of the files that the commit removes and that existed.
    std::vector<std::wstring> Removed() const;

    // Paths of files of ours that remain in the folder and could not be removed.
    const std::vector<std::wstring>& Leftovers() const { return m_leftovers; }

  private:
    struct Staged {
        std::wstring name;
        // Full paths.
        std::wstring target;
        std::wstring staged;
        std::wstring backup;
        // Whether the previous target is at the backup path.
        bool movedAside = false;
        // Whether the staged file is at the target path.
        bool inPlace = false;
        // Whether the target is removed rather than replaced: it has no staged file.
        bool remove = false;
        // Whether the target already held the staged bytes, so that it stays untouched.
        bool unchanged = false;
    };

    // The names of the files for which `wanted` holds, in the order added.
    template <typename Predicate>
    std::vector<std::wstring> NamesWhere(Predicate wanted) const;

    // Undoes the renames of the files before and including `failed`, in reverse. Returns
    // false when a rename cannot be undone.
    bool Undo(size_t failed);
    // Removes the journal, then every staged file, and flushes the folder, once nothing
    // is in place; afterwards the object does nothing more. When the journal of a
    // commit cannot be removed, the staged files stay with it.
    void Abandon();
    // Removes `path` if it exists; remembers it as left over when it cannot be removed.
    void Discard(const std::wstring& path);
    // Removes the journal and flushes the folder.
    void EndJournal();

    std::wstring m_strFolder;
    std::wstring m_strRunId;
    std::vector<Staged> m_files;
    std::vector<std::wstring> m_leftovers;
    bool m_bJournal = false;
    // Whether the journal may be in state "committing".
    bool m_bCommitting = false;
    // Whether the work is over: committed or abandoned.
    bool m_bDone = false;
    bool m_bUnfinished = false;
};
