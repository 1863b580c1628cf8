#include "digest/file_md5.h"

#include <vector>

#include "digest/md5.h"
#include "framework/file.h"

namespace {

// Large enough that the system calls cost nothing beside the digest; a fixed size, so
// memory does not grow with the file.
constexpr unsigned int kChunkSize = 256 * 1024;

}  // namespace

std::wstring GetFileMD5(const std::wstring& path) {
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead)) {
        return {};
    }
    CMD5 md5;
    std::vector<unsigned char> buffer(kChunkSize);
    // A CFileException from Read or Close passes on to the caller; the file object closes
    // its handle as it leaves.
    for (;;) {
        const UINT read = file.Read(buffer.data(), kChunkSize);
        if (read < 1) {
            break;
        }
        md5.Update(buffer.data(), read);
    }
    file.Close();
    return md5.Final();
}
