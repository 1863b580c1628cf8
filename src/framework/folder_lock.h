// CFolderLock: a lock file that keeps other writers out of a folder while one writes into
// it. The lock belongs to the open file, so a process that dies lets it go; a lock file
// that a killed process leaves behind locks nothing.
#pragma once

#include <cstdint>
#include <string>

class CFolderLock {
  public:
    // What one attempt to take the lock gave.
    enum Result {
        // Held until Release.
        acquired,
        // Another writer holds the lock or is releasing it: try again later.
        busy,
        // The lock cannot be taken; the last error says why. ERROR_ACCESS_DENIED when
        // something other than a regular file (a link, a folder, a FIFO) has the name.
        failed,
    };

    CFolderLock() = default;
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;
    // Releases the lock if it is held.
    ~CFolderLock() { Release(); }

    // Tries once, without waiting, to take the lock file `path`, creating it when missing.
    // The fault seam sees an Open of `path`.
    Result TryAcquire(const std::wstring& path);

    // Removes the lock file while it is still held, then lets the lock go; nothing when it
    // is not held. Never throws.
    void Release();

    bool IsHeld() const { return m_hFile != kNoFile; }

  private:
    static constexpr std::intptr_t kNoFile = -1;
    // The open lock file: a HANDLE on Windows, a descriptor elsewhere.
    std::intptr_t m_hFile = kNoFile;
    std::wstring m_strPath;
};
