#include "catalog/file_catalog.h"

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "framework/path.h"

CFileCatalog::~CFileCatalog() {
    RemoveAll();
}

bool CFileCatalog::AddFile(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::size_t hash = CPathIndex::Hash(path);
    EraseSamePath(path, hash);
    std::unique_ptr<CFileEntry> entry(new (std::nothrow) CFileEntry(path.c_str()));
    if (!entry) {
        return false;
    }
    entry->m_strRootName = m_strRootName;
    if (!entry->Load(m_strRootFolder)) {
        return false;
    }
    Append(std::move(entry), hash);
    return true;
}

bool CFileCatalog::AddMeasured(const std::wstring& path, std::unique_ptr<CFileEntry> entry) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::size_t hash = CPathIndex::Hash(path);
    EraseSamePath(path, hash);
    if (!entry) {
        return false;
    }
    Append(std::move(entry), hash);
    return true;
}

void CFileCatalog::EraseSamePath(std::wstring_view path, std::size_t hash) {
    // The index holds at most one position per path, since every addition comes here.
    if (Position found; m_byPath.Find(path, hash, &found)) {
        Erase(found, hash);
    }
}

void CFileCatalog::Append(std::unique_ptr<CFileEntry> entry, std::size_t hash) {
    if (m_entries.size() >= kMaxEntries) {
        throw std::length_error("list<T> too long");
    }
    // Linked into the list and the index, or nowhere: the allocations come before the
    // list link, and splicing the list node in cannot fail. The index grows by its own
    // geometric policy, so that growing it costs constant time per entry.
    std::list<CFileEntry*> node{entry.get()};
    m_byPath.Insert(node.begin(), hash);
    m_entries.splice(m_entries.end(), node);
    entry.release();
}

void CFileCatalog::RemoveEntry(CFileEntry* entry) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!entry) {
        return;
    }
    const std::size_t hash = CPathIndex::Hash(entry->m_strFilePath);
    if (Position found; m_byPath.Find(entry->m_strFilePath, hash, &found) && *found == entry) {
        Erase(found, hash);
    }
}

void CFileCatalog::RemoveAll() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_byPath.Clear();
    while (!m_entries.empty()) {
        delete m_entries.front();
        m_entries.pop_front();
    }
}

void CFileCatalog::Erase(Position position, std::size_t hash) {
    CFileEntry* entry = *position;
    m_byPath.Erase(position, hash);
    m_entries.erase(position);
    delete entry;
}
