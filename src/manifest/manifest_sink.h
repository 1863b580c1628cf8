// CManifestSink: where composed manifests go, one file after the other: staged files in a
// folder when they are saved, bytes in memory when they are checked.
#pragma once

#include <string>
#include <string_view>

#include "framework/platform_types.h"

class CFileEntry;

class CManifestSink {
  public:
    virtual ~CManifestSink() = default;

    // Starts the file `fileName` ("chess.json", "LuaGameVersion.ini"). Returns false, with
    // `osError` set, when it cannot be created; nothing is written to it then.
    virtual bool Create(const std::wstring& fileName, DWORD* osError) = 0;
    // Appends `bytes` to the file started last. `entry` is the catalogue entry whose
    // element the bytes are, null for every other text. CFileException passes.
    virtual void Write(std::string_view bytes, const CFileEntry* entry) = 0;
    // Ends the file started last. CFileException passes.
    virtual void Close() = 0;
};
