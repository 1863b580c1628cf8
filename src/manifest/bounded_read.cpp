#include "manifest/bounded_read.h"

#include <algorithm>

#include "framework/file.h"

namespace {

// The most that one Read call asks for.
constexpr std::size_t kChunkBytes = std::size_t{1} << 24;
// The most read at a time beyond the length found at the open.
constexpr std::size_t kGrowthChunkBytes = std::size_t{1} << 16;

}  // namespace

CBoundedRead ReadFileWithin(const std::wstring& path, ULONGLONG limit, std::string* bytes) {
    bytes->clear();
    CBoundedRead result;
    CFile file;
    CFileException exception;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &exception)) {
        result.m_outcome = CBoundedRead::cannotOpen;
        result.m_dwError = static_cast<DWORD>(exception.m_lOsError);
        return result;
    }
    const ULONGLONG length = file.GetLength();
    if (length > limit) {
        result.m_outcome = CBoundedRead::tooLarge;
        result.m_nLength = length;
        return result;
    }
    bytes->resize(static_cast<std::size_t>(length));
    bytes->resize(ReadUpTo(file, bytes->data(), bytes->size()));
    // Whatever follows the length that the open found: the file grew meanwhile. It is read
    // to its end, but never more than one byte beyond the limit.
    std::string more(kGrowthChunkBytes, '\0');
    for (;;) {
        const ULONGLONG room = limit + 1 - bytes->size();
        const UINT got =
            file.Read(more.data(), static_cast<UINT>(std::min<ULONGLONG>(more.size(), room)));
        if (got == 0) {
            break;
        }
        bytes->append(more.data(), got);
        if (bytes->size() > limit) {
            result.m_outcome = CBoundedRead::tooLarge;
            result.m_nLength = bytes->size();
            result.m_bGrew = true;
            bytes->clear();
            bytes->shrink_to_fit();
            return result;
        }
    }
    file.Close();
    return result;
}

std::size_t ReadUpTo(CFile& file, void* data, std::size_t count) {
    auto* const bytes = static_cast<unsigned char*>(data);
    std::size_t used = 0;
    while (used < count) {
        const UINT got =
            file.Read(bytes + used, static_cast<UINT>(std::min(kChunkBytes, count - used)));
        if (got == 0) {
            break;
        }
        used += got;
    }
    return used;
}
