// CFileMD5Stream: a file opened for its digest and read front to back as one stream, then
// checked for a change made to it while it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "digest/md5_lanes.h"
#include "framework/file.h"

// The bytes that every CFileMD5Stream of the process has read so far, for progress shown
// while long files are still being read.
std::uint64_t GetDigestBytesRead();

class CFileMD5Stream : public CMD5Source {
  public:
    // Opens `path` for reading with no sharing: the open fails while another handle to the
    // file is open, and no other open succeeds while this one lasts (where share modes
    // exist). Returns false, with the last error set, when the file cannot be opened. Raises
    // CFileException when the opened file's state cannot be read.
    bool Open(const std::wstring& path);

    // Reads the file's next bytes; 0 at its end, which is where the file ended at the open
    // when it had a length then. Raises CFileException on a read error.
    std::size_t Read(unsigned char* buffer, std::size_t capacity) override;

    // Called once the stream has ended: reads the file's state again and returns whether
    // the file changed since it was opened: its length or last-write time differ, the bytes
    // read are not its length at the open, or (where share modes do not keep renames out)
    // its path now names another file or none. Raises CFileException like Read.
    bool EndAndCheckChanged();

    // The open file; its state as EndAndCheckChanged read it.
    CFile& File() { return m_file; }
    const CFileState& State() const { return m_state; }
    // The bytes read so far.
    std::uint64_t BytesRead() const { return m_nRead; }
    // Whether the bytes read begin with "MZ", the signature of Windows executables and
    // libraries: the only files that can hold a version resource.
    bool StartsWithExecutableSignature() const;

  private:
    CFile m_file;
    CFileState m_state;
    std::uint64_t m_nRead = 0;
    unsigned char m_head[2] = {};
};
