// CFolderLister: lists the folders that a walk is about to enter, on threads of its own.
//
// When the walk enters a folder, it asks for the folders in it, in order. The threads list
// them, the one the walk will enter first soonest, while the walk hands on the files it
// has; the walk then takes each listing as it enters that folder, or lists the folder
// itself when no thread has begun it. A folder asked for and not entered (one left out) is
// forgotten when its handle goes. At most a bounded number of names wait listed ahead.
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

    // How many names may wait listed ahead by default: far more than a folder of common
    // size holds, a few megabytes.
    static constexpr std::size_t kNamesAhead = 65536;

    // A lister on `threads` threads, with at most `namesAhead` names listed and not taken.
    explicit CFolderLister(unsigned threads, std::size_t namesAhead = kNamesAhead);
    CFolderLister(const CFolderLister&) = delete;
    CFolderLister& operator=(const CFolderLister&) = delete;
    // Stops the threads once the listings they have begun end. Handles may outlive it.
    ~CFolderLister();

    // Asks for each of `folders` (full paths) to be listed, the first soonest; returns a
    // handle for each, in the same order.
    std::vector<std::shared_ptr<CAhead>> Ask(const std::vector<std::wstring>& folders);
    // Stores in `listing` what ListFolder would of the folder of `ahead`: the listing a
    // thread made, waiting for one under way, or one made here when none has begun. Once
    // for each handle.
    void Take(CAhead& ahead, CFolderListing* listing);

  private:
    struct CShared;

    // A listing thread's whole work.
    void Run();

    std::shared_ptr<CShared> m_shared;
    std::vector<std::jthread> m_threads;
};
