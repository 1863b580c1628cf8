// CPageBuffer: a large buffer of fixed size, placed where the system can back it with
// large pages (2 MiB on x86-64 Linux). A buffer that is filled and read again and again,
// as the digest lanes' buffers are, then costs a few page faults instead of one per 4 KiB,
// and far fewer misses of the address translation caches.
#pragma once

#include <cstddef>

class CPageBuffer {
  public:
    // `size` bytes, not initialised; throws std::bad_alloc when they cannot be had.
    explicit CPageBuffer(std::size_t size);
    ~CPageBuffer();
    CPageBuffer(const CPageBuffer&) = delete;
    CPageBuffer& operator=(const CPageBuffer&) = delete;

    unsigned char* Data() const { return m_pData; }
    std::size_t Size() const { return m_nSize; }

  private:
    unsigned char* m_pData;
    std::size_t m_nSize;
};
