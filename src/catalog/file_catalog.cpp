#include "catalog/file_catalog.h"

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "framework/path.h"

std::size_t CFileCatalog::CPathHash::operator()(std::wstring_view path) const {
    return PathHash(path);
}

std::size_t CFileCatalog::CPathHash::operator()(Position position) const {
    return (*this)((*position)->m_strFilePath);
}

bool CFileCatalog::CPathEqual::operator()(Position a, Position b) const {
    return IsSamePath((*a)->m_strFilePath, (*b)->m_strFilePath);
}

bool CFileCatalog::CPathEqual::operator()(std::wstring_view path, Position position) const {
    return IsSamePath(path, (*position)->m_strFilePath);
}

bool CFileCatalog::CPathEqual::operator()(Position position, std::wstring_view path) const {
    return IsSamePath((*position)->m_strFilePath, path);
}

CFileCatalog::~CFileCatalog() {
    RemoveAll();
}

bool CFileCatalog::AddFile(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EraseSamePath(path);
    std::unique_ptr<CFileEntry> entry(new (std::nothrow) CFileEntry(path.c_str()));
    if (!entry) {
        return false;
    }
    entry->m_strRootName = m_strRootName;
    if (!entry->Load(m_strRootFolder)) {
        return false;
    }
    Append(std::move(entry));
    return true;
}

bool CFileCatalog::AddMeasured(const std::wstring& path, std::unique_ptr<CFileEntry> entry) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    EraseSamePath(path);
    if (!entry) {
        return false;
    }
    Append(std::move(entry));
    return true;
}

void CFileCatalog::Reserve(std::size_t count) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_byPath.reserve(m_byPath.size() + count);
}

void CFileCatalog::EraseSamePath(std::wstring_view path) {
    // The index holds at most one position per path, since every addition comes here.
    if (auto found = m_byPath.find(path); found != m_byPath.end()) {
        Erase(*found);
    }
}

void CFileCatalog::Append(std::unique_ptr<CFileEntry> entry) {
    if (m_entries.size() >= kMaxEntries) {
        throw std::length_error("list<T> too long");
    }
    // Linked into the list and the index, or nowhere: the allocations come before the
    // list link, and splicing the list node in cannot fail. The index grows by its own
    // geometric policy, so that growing it costs constant time per entry.
    std::list<CFileEntry*> node{entry.get()};
    m_byPath.insert(node.begin());
    m_entries.splice(m_entries.end(), node);
    entry.release();
}

void CFileCatalog::RemoveEntry(CFileEntry* entry) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!entry) {
        return;
    }
    if (auto found = m_byPath.find(std::wstring_view(entry->m_strFilePath));
        found != m_byPath.end() && **found == entry) {
        Erase(*found);
    }
}

void CFileCatalog::RemoveAll() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_byPath.clear();
    while (!m_entries.empty()) {
        delete m_entries.front();
        m_entries.pop_front();
    }
}

void CFileCatalog::Erase(Position position) {
    CFileEntry* entry = *position;
    m_byPath.erase(position);
    m_entries.erase(position);
    delete entry;
}
