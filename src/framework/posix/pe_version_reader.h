// A bounded reader of the version resource of a PE file (Windows executable or library):
// resource directory, then RT_VERSION, then the fixed file information. Every offset and
// size read from the file is checked before it is used, so malformed input yields a failure,
// never an over-read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/platform_types.h"

// Random access to the bytes of a PE file.
class CPeSource {
  public:
    virtual ~CPeSource() = default;
    // Reads exactly `count` bytes at `offset`; false when they are not all there.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// A PE file held in memory.
class CPeMemorySource : public CPeSource {
  public:
    CPeMemorySource(const void* data, std::size_t size)
        : m_pData(static_cast<const std::uint8_t*>(data)), m_nSize(size) {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

  private:
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
};

// Reads the VS_FIXEDFILEINFO of the version resource (id 1, first language) of the PE file
// in `source`. Returns ERROR_SUCCESS, or the Win32 error that says why there is none:
// ERROR_BAD_FORMAT for a file that is not a well-formed PE file,
// ERROR_RESOURCE_DATA_NOT_FOUND when it has no resources, ERROR_RESOURCE_TYPE_NOT_FOUND
// when it has no version resource.
DWORD ReadPeFixedFileInfo(CPeSource& source, VS_FIXEDFILEINFO* info);
