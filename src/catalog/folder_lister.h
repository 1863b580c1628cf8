// CFolderLister: lists the folders that a walk is about to enter, on threads of its own.
//
// When the walk enters a folder, it asks for the folders in it that it will enter, in
// order. The threads list them, the one the walk will enter first soonest, while the walk
// hands on the files it has; the walk then takes each listing as it enters that folder, or
// lists the folder itself when no thread has begun it. A folder asked for and not entered
// (a loop, or a walk cut short) is forgotten when its handle goes. The threads begin no
// listing while a bounded number of names wait listed ahead, so that a folder is read at
// most that many names before the walk comes to it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/file_find.h"
#include "framework/file_identity.h"
#include "framework/platform_types.h"

// What a walk reads of a folder before it enters it.
struct CFolderListing {
    // The folder's identity, when it could be read.
    bool m_bIdentified = false;
    CFileIdentity m_identity;
    // Whether its names could be enumerated, and when not, the error that
    // CFileFind::FindFile left.
    bool m_bFound = false;
    DWORD m_dwError = ERROR_SUCCESS;
    CFileFind m_find;
};

// Enumerates every name in `folder` (a full path) into `listing`.
void EnumerateFolder(const std::wstring& folder, CFolderListing* listing);
// Reads the identity of `folder` into `listing`, then enumerates it.
void ListFolder(const std::wstring& folder, CFolderListing* listing);

class CFolderLister {
  public:
    // A folder asked for.
    class CAhead;

    // How many names may wait listed ahead by default: several folders of common size,
    // enough that the walk seldom waits.
    static constexpr std::size_t kNamesAhead = 4096;

    // A lister on `threads` threads (fewer when no more can be started), which begins no
    // listing while `namesAhead` names or more are listed and not taken.
    explicit CFolderLister(unsigned threads, std::size_t namesAhead = kNamesAhead);
    CFolderLister(const CFolderLister&) = delete;
    CFolderLister& operator=(const CFolderLister&) = delete;
    // Stops the threads once the listings they have begun end. Handles may outlive it.
    ~CFolderLister();

    // Asks for each of `folders` (full paths) to be listed, the first soonest; returns a
    // handle for each, in the same order.
    std::vector<std::shared_ptr<CAhead>> Ask(const std::vector<std::wstring>& folders);
    // Stores in `listing` what ListFolder would of the folder of `ahead`: the listing a
    // thread made, waiting for one under way, or one made here when none has begun; an
    // exception that listing it threw passes from here. Once for each handle.
    void Take(CAhead& ahead, CFolderListing* listing);

  private:
    struct CShared;

    // A listing thread's whole work.
    void Run();
    // Stops the threads once the listings they have begun end, and waits for them.
    void Stop();

    std::shared_ptr<CShared> m_shared;
    std::vector<std::jthread> m_threads;
};
