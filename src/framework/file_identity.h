// The identity of a file or directory on its volume, to tell when two paths lead to one
// object (through links, junctions or different spellings).
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "framework/platform_types.h"

struct CFileIdentity {
    // The volume: the volume serial number on Windows, the device elsewhere.
    std::uint64_t m_nVolume = 0;
    // The object on its volume: the file index on Windows, the inode elsewhere.
    std::uint64_t m_nIndex = 0;

    auto operator<=>(const CFileIdentity&) const = default;
};

// Reads the identity of the file or directory at `path`, following links and junctions.
// Returns false, with the last error set, when it cannot be read.
bool GetFileIdentity(const std::wstring& path, CFileIdentity* identity);
