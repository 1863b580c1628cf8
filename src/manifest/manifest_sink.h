// CManifestSink: where composed manifests go, one file after the other: staged files in a
// folder when they are saved, bytes in memory when they are checked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/platform_types.h"

class CFileEntry;

class CManifestSink {
  public:
    virtual ~CManifestSink() = default;

    // Starts the file `fileName` ("chess.json", "LuaGameVersion.ini"). Returns false, with
    // `osError` set, when it cannot be created; nothing is written to it then.
    virtual bool Create(const std::wstring& fileName, DWORD* osError) = 0;
    // Writes `bytes`, the whole text of the file started last. `entries` are the catalogue
    // entries whose elements it holds, in order; none for the version file.
    // CFileException passes.
    virtual void Write(std::string_view bytes, const std::vector<CFileEntry*>& entries) = 0;
    // Ends the file started last. CFileException passes.
    virtual void Close() = 0;
};
