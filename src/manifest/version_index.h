// Reading LuaGameVersion.ini back: the bytes of the version file, taken from outside and
// never trusted.
//
// They are read as update clients read them with the profile-string rules: section
// VersionInfo (its first occurrence), keys compared without ASCII case, the first key of a
// name counting, names and values trimmed of blanks (space, tab, vertical tab, form feed,
// 0x1A), one pair of matching quotes around a value dropped, lines ending at CR LF, LF or CR. Count
// gives the number of pairs; pair n is KindID_n and MD5_n.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One pair: the kind names the manifest "<kind>.json" ("0" for 0.json), the MD5 text its
// bytes must have. Both are the file's bytes, in the writer's encoding.
struct CVersionPair {
    std::string strKind;
    std::string strMD5;
};

// Reads the version file `bytes` into `pairs`, in order. Returns false, with `error` saying
// what is wrong, when the section, Count or a pair's key is missing, Count is not a number
// from 1 to the number of lines, a kind is empty, or two pairs name one kind; `pairs` then
// holds nothing.
bool ReadVersionIndex(std::string_view bytes, std::vector<CVersionPair>* pairs, std::string* error);
