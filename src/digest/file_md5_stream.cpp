#include "digest/file_md5_stream.h"

#include <algorithm>
#include <limits>

#include "framework/file_identity.h"

bool CFileMD5Stream::Open(const std::wstring& path) {
    if (!m_file.Open(path.c_str(), CFile::modeRead)) {
        return false;
    }
    m_state = m_file.GetState();
    m_nRead = 0;
    return true;
}

std::size_t CFileMD5Stream::Read(unsigned char* buffer, std::size_t capacity) {
    const UINT count =
        static_cast<UINT>(std::min<std::size_t>(capacity, std::numeric_limits<UINT>::max()));
    const UINT read = m_file.Read(buffer, count);
    m_nRead += read;
    return read;
}

bool CFileMD5Stream::EndAndCheckChanged() {
    const CFileState opened = m_state;
    m_state = m_file.GetState();
    bool changed = !(m_state == opened) || m_nRead != opened.m_nLength;
    if (!changed && !kShareModesExist) {
        // A file renamed over the path while it was read leaves this handle on the old one.
        CFileIdentity now;
        changed = !GetFileIdentity(m_file.GetFilePath(), &now) || now != opened.m_identity;
    }
    return changed;
}
