// Temporary folder trees for tests, removed when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace testing_support {

// The std::filesystem path of a wide path, with the same lossless encoding as the framework.
std::filesystem::path FsPath(const std::wstring& path);

// A fresh, empty folder under the system's temporary folder (or under `base`), removed with
// all it holds when the object goes away.
class TempTree {
  public:
    TempTree();
    explicit TempTree(const std::filesystem::path& base);
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The folder's full path, in the platform's spelling.
    const std::wstring& Root() const { return m_root; }
    // The full path of `relative`, whose components are separated by "/".
    std::wstring Path(std::wstring_view relative) const;

    // Creates the file `relative` (and its folders) holding `content`; returns its path.
    std::wstring WriteFile(std::wstring_view relative, std::string_view content) const;
    // Creates the folder `relative` and its parents; returns its path.
    std::wstring MakeDir(std::wstring_view relative) const;

  private:
    std::wstring m_root;
};

// Makes a link to the directory `target` at `link`; false where the system refuses.
bool MakeDirectoryLink(const std::wstring& target, const std::wstring& link);

// A file system mounted on a folder until the object is destroyed. Mounted() is false where
// the system refuses (not root, no right to mount, or Windows, which has no mounts).
class ScopedMount {
  public:
    // Mounts the folder `source` on the folder `target`: a bind mount, one folder under two
    // paths with one identity.
    static std::unique_ptr<ScopedMount> Bind(const std::wstring& source,
                                             const std::wstring& target);
    // Mounts a file system in memory of `bytes` bytes on the folder `target`.
    static std::unique_ptr<ScopedMount> Small(const std::wstring& target, std::size_t bytes);

    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool Mounted() const { return m_bMounted; }

  private:
    explicit ScopedMount(std::wstring target) : m_strTarget(std::move(target)) {}

    std::wstring m_strTarget;
    bool m_bMounted = false;
};

// Reads a whole file; fails the test when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

// Creates `path` as a sparse file of `length` bytes.
void MakeSparseFile(const std::wstring& path, std::uint64_t length);

// Deterministic pseudo-random bytes.
std::string RandomBytes(std::size_t length, std::uint32_t seed);

// The path of a file that the build puts beside the test program (bin/testdata/`name`).
std::wstring TestDataPath(std::wstring_view name);

// Whether the tests run under Wine rather than on Windows itself.
bool RunningUnderWine();

}  // namespace testing_support
