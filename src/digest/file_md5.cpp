#include "digest/file_md5.h"

#include <memory>

#include "digest/file_md5_stream.h"
#include "digest/md5.h"

namespace {

// Large enough that the system calls cost nothing beside the digest; a fixed size, so
// memory does not grow with the file.
constexpr unsigned int kChunkSize = 256 * 1024;

}  // namespace

std::wstring GetFileMD5(const std::wstring& path, bool* changed) {
    CFileMD5Stream stream;
    if (!stream.Open(path)) {
        return {};
    }
    // A CFileException from Read or Close passes on to the caller; the file object closes
    // its handle as it leaves.
    std::wstring digest = ReadFileMD5(stream);
    const bool modified = stream.EndAndCheckChanged();
    stream.File().Close();
    if (changed) {
        *changed = modified;
    }
    return digest;
}

std::wstring ReadFileMD5(CFileMD5Stream& stream) {
    CMD5 md5;
    // Every byte digested is one just read: the buffer needs no clearing.
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kChunkSize);
    for (;;) {
        const std::size_t read = stream.Read(buffer.get(), kChunkSize);
        if (read < 1) {
            break;
        }
        md5.Update(buffer.get(), static_cast<unsigned int>(read));
    }
    return md5.Final();
}
