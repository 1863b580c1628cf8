// The names of the files that a save writes into an output folder, which check reads back.
//
//   LuaGameVersion.ini   the version file: one KindID_n/MD5_n pair per manifest, Count
//   <kind>.json          the manifest of the game folder `kind`
//   0.json               the manifest of every entry outside a game folder
#pragma once

#include <string>
#include <string_view>

inline constexpr std::wstring_view kVersionFileName = L"LuaGameVersion.ini";
inline constexpr std::wstring_view kManifestExtension = L".json";
// The kind of the entries outside every game folder.
inline constexpr std::wstring_view kGeneralKind = L"0";

// The file name of the manifest of `kind`: "<kind>.json".
inline std::wstring ManifestFileName(std::wstring_view kind) {
    return std::wstring(kind) + std::wstring(kManifestExtension);
}
