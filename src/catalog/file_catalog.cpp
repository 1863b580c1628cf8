#include "catalog/file_catalog.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "framework/path.h"

CFileCatalog::~CFileCatalog() {
    RemoveAll();
}

bool CFileCatalog::AddFile(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::wstring key = PathComparisonKey(path);
    // The path index holds at most one position per key, since every addition comes here.
    if (auto found = m_byPath.find(key); found != m_byPath.end()) {
        Erase(found->second);
    }
    std::unique_ptr<CFileEntry> entry(new (std::nothrow) CFileEntry(path.c_str()));
    if (!entry) {
        return false;
    }
    entry->m_strRootName = m_strRootName;
    entry->m_strRootFolder = m_strRootFolder;
    if (!entry->Load()) {
        return false;
    }
    Append(std::move(key), std::move(entry));
    return true;
}

bool CFileCatalog::AddMeasured(const std::wstring& path, std::unique_ptr<CFileEntry> entry) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::wstring key = PathComparisonKey(path);
    if (auto found = m_byPath.find(key); found != m_byPath.end()) {
        Erase(found->second);
    }
    if (!entry) {
        return false;
    }
    Append(std::move(key), std::move(entry));
    return true;
}

void CFileCatalog::Append(std::wstring key, std::unique_ptr<CFileEntry> entry) {
    if (m_entries.size() >= kMaxEntries) {
        throw std::length_error("list<T> too long");
    }
    // Linked into the list and both indexes, or nowhere: every allocation comes before the
    // first link, and splicing the list node in cannot fail. The indexes grow by their own
    // geometric policy, so that growing them costs constant time per entry.
    std::list<CFileEntry*> node{entry.get()};
    const Position position = node.begin();
    const auto byPath = m_byPath.emplace(std::move(key), position).first;
    try {
        m_byEntry.emplace(entry.get(), position);
    } catch (...) {
        m_byPath.erase(byPath);
        throw;
    }
    m_entries.splice(m_entries.end(), node);
    entry.release();
}

void CFileCatalog::RemoveEntry(CFileEntry* entry) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (auto found = m_byEntry.find(entry); found != m_byEntry.end()) {
        Erase(found->second);
    }
}

void CFileCatalog::RemoveAll() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    while (!m_entries.empty()) {
        Erase(m_entries.begin());
    }
}

void CFileCatalog::Erase(Position position) {
    CFileEntry* entry = *position;
    m_byPath.erase(PathComparisonKey(entry->m_strFilePath));
    m_byEntry.erase(entry);
    m_entries.erase(position);
    delete entry;
}
