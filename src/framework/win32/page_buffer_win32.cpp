#include "framework/page_buffer.h"

// Large pages need a privilege that an operator's account does not have: the buffer comes
// from the heap.
CPageBuffer::CPageBuffer(std::size_t size) : m_pData(new unsigned char[size]), m_nSize(size) {}

CPageBuffer::~CPageBuffer() {
    delete[] m_pData;
}
