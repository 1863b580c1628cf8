// Reading a manifest back: the bytes of 0.json or a kind manifest, taken from outside and
// never trusted.
//
// A manifest is a JSON object whose one key "FileList" holds an array of elements; each
// element is an object with exactly the keys FileName, FileMD5, Length, LocalPath and URL,
// in any order, Length a whole number from 0 to 2^64-1, the others texts. White space
// between the parts is free. Texts are the encoding's bytes with the JSON escapes resolved
// (a \u escape beyond ASCII is converted into the encoding); a control byte inside a text
// is refused. Whatever the writer writes is read back exactly, for any name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest_encoding.h"

// One element as its texts stand in the manifest's encoding.
struct CManifestElement {
    std::string strFileName;
    std::string strFileMD5;
    std::uint64_t nLength = 0;
    std::string strLocalPath;
    std::string strURL;
};

// Reads the manifest `bytes` into `elements`, in their order. Returns false, with `error`
// saying what is wrong where ("at byte 17: ..."), when `bytes` is not a manifest; then
// `elements` holds nothing.
bool ReadManifest(std::string_view bytes, const CManifestEncoding& encoding,
                  std::vector<CManifestElement>* elements, std::string* error);

// Reads one element, white space around it allowed, as the writer formats it for one entry.
bool ReadManifestElement(std::string_view bytes, const CManifestEncoding& encoding,
                         CManifestElement* element, std::string* error);
