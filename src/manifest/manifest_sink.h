// CManifestSink: where composed manifests go, one file after the other: staged files in a
// folder when they are saved, bytes in memory when they are checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform_types.h"

class CFileEntry;

// A manifest of more elements than this is composed alone and written to its sink in pieces
// as it is composed, so that a large tree's manifests are never held whole in memory; the
// others are composed whole, several at once on threads, before they are written.
inline constexpr std::size_t kStreamedManifestElements = 32768;

class CManifestSink {
  public:
    virtual ~CManifestSink() = default;

    // Starts the file `fileName` ("chess.json", "LuaGameVersion.ini"), which holds the
    // elements of `entries`, in order; none for the version file. Returns false, with
    // `osError` set, when it cannot be created; nothing is written to it then.
    virtual bool Create(const std::wstring& fileName, const std::vector<CFileEntry*>& entries,
                        DWORD* osError) = 0;
    // Writes the next `bytes` of the file started last: its whole text at once, or a large
    // manifest's in pieces as it is composed. CFileException passes.
    virtual void Write(std::string_view bytes) = 0;
    // Ends the file started last. CFileException passes.
    virtual void Close() = 0;
};
