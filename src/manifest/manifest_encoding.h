// CManifestEncoding: what the readers of manifests need to know of the 8-bit encoding that
// the writer converts texts into, learnt from the encoding's own conversion.
//
// In a double-byte code page (GBK, Shift-JIS, Big5) the second byte of a character may be
// "\" or another ASCII byte, so a reader must step over whole characters; and a finding
// names a text in the manifest by decoding it back to wide text.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/code_page.h"

class CManifestEncoding {
  public:
    // Learns `codePage` by converting every character of the Basic Multilingual Plane once;
    // what ToWide needs of it is learnt by a second conversion, at the first ToWide: verify
    // decodes texts only to report a difference.
    explicit CManifestEncoding(const CCodePage& codePage);
    CManifestEncoding(const CManifestEncoding&) = delete;
    CManifestEncoding& operator=(const CManifestEncoding&) = delete;

    // Whether `byte` begins a character of more than one byte: the reader then takes the
    // byte after it as part of the same character.
    bool IsLeadByte(unsigned char byte) const { return m_leadBytes[byte]; }

    // `text` in this encoding, as the writer converts it.
    std::string FromWide(std::wstring_view text) const { return m_codePage.FromWide(text); }

    // `bytes` decoded for messages: each character of the encoding becomes the lowest wide
    // character that converts to it, every other byte U+FFFD.
    std::wstring ToWide(std::string_view bytes) const;

  private:
    // Calls `visit` with each character of the plane in ascending order and its bytes in
    // the encoding, leaving out those that it cannot convert. The plane is converted a
    // piece at a time, so that no large buffer is touched.
    void ForEachCharacter(const std::function<void(wchar_t, std::string_view)>& visit) const;

    CCodePage m_codePage;
    std::array<bool, 256> m_leadBytes{};
    // Each character's bytes and the lowest wide character converted to them, made once
    // under m_charactersMade, by whichever thread first needs them.
    mutable std::once_flag m_charactersMade;
    mutable std::unordered_map<std::string, wchar_t> m_characters;
    // The length of the longest character, in bytes.
    std::size_t m_nLongest = 1;
};
