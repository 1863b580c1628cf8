#include "digest/file_md5_stream.h"

#include <algorithm>
#include <atomic>
#include <limits>

bool CFileMD5Stream::Open(const std::wstring& path) {
    if (!m_file.Open(path.c_str(), CFile::modeRead)) {
        return false;
    }
    m_state = m_file.GetStateAtOpen();
    m_nRead = 0;
    return true;
}

namespace {

std::atomic<std::uint64_t> g_nDigestBytesRead{0};

}  // namespace

std::uint64_t GetDigestBytesRead() {
    return g_nDigestBytesRead.load(std::memory_order_relaxed);
}

std::size_t CFileMD5Stream::Read(unsigned char* buffer, std::size_t capacity) {
    // Once the length the file had at the open is read, the end needs no further read: a
    // file that grew meanwhile is caught by EndAndCheckChanged. A file that claims no
    // length (some system files) is read until a read gives nothing.
    if (m_nRead > 0 && m_nRead == m_state.m_nLength) {
        return 0;
    }
    const UINT count =
        static_cast<UINT>(std::min<std::size_t>(capacity, std::numeric_limits<UINT>::max()));
    const UINT read = m_file.Read(buffer, count);
    for (UINT i = 0; i < read && m_nRead + i < sizeof m_head; ++i) {
        m_head[m_nRead + i] = buffer[i];
    }
    m_nRead += read;
    g_nDigestBytesRead.fetch_add(read, std::memory_order_relaxed);
    return read;
}

bool CFileMD5Stream::EndAndCheckChanged() {
    const CFileState opened = m_state;
    if (!kShareModesExist) {
        // A file renamed over the path while it was read leaves this handle on the old one,
        // so the path is what counts. When it still names the file opened, as it was then,
        // its state is also this handle's: the handle's own needs no second read.
        CFileState named;
        if (CFile::GetPathState(m_file.GetFilePath(), &named) && named == opened) {
            return m_nRead != opened.m_nLength;
        }
    }
    m_state = m_file.GetState();
    // Without share modes, only a path that no longer names the file opened comes here.
    return !kShareModesExist || !(m_state == opened) || m_nRead != opened.m_nLength;
}

bool CFileMD5Stream::StartsWithExecutableSignature() const {
    return m_nRead >= 2 && m_head[0] == 'M' && m_head[1] == 'Z';
}
