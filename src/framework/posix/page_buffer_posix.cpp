#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "framework/page_buffer.h"

namespace {

// The size of a large page, to which the buffer is aligned and rounded so that every part
// of it can lie in one.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;

}  // namespace

CPageBuffer::CPageBuffer(std::size_t size) : m_pData(nullptr), m_nSize(size) {
    const std::size_t rounded =
        (std::max<std::size_t>(size, 1) + kLargePage - 1) / kLargePage * kLargePage;
    m_pData = static_cast<unsigned char*>(std::aligned_alloc(kLargePage, rounded));
    if (!m_pData) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    // Only advice: where large pages are not to be had, small ones serve as before.
    madvise(m_pData, rounded, MADV_HUGEPAGE);
#endif
}

CPageBuffer::~CPageBuffer() {
    std::free(m_pData);
}
