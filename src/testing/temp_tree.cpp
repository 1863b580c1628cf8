/*
 * Builds throwaway folders, files, links and mounts for tests, and reads back or generates their
 * content. Paths travel as wide strings, and FsPath turns them into std::filesystem paths just
 * before a system call. TempTree resolves its root once in the constructor, and its other methods
 * build on that string. A ScopedMount on a folder inside a TempTree must be destroyed before the
 * tree, or the removal would descend into what is mounted there.
 */
#include "testing/temp_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <system_error>

#include "framework/path.h"
#include "framework/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#endif

namespace testing_support {

std::filesystem::path FsPath(const std::wstring& path) {
#ifdef _WIN32
    return std::filesystem::path(path);
#else
    return std::filesystem::path(Utf8FromWide(path));
#endif
}

TempTree::TempTree() : TempTree(std::filesystem::temp_directory_path()) {}

TempTree::TempTree(const std::filesystem::path& base) {
    // The counter separates trees made in one process, also from several threads; the random
    // number separates processes that run at the same time.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
        const std::wstring name =
            L"tarnvel-test-" + std::to_wstring(random()) + L"-" + std::to_wstring(counter++);
        std::filesystem::path candidate = base / FsPath(name);
        std::error_code error;
        // False without an error means that the folder already exists, so the loop tries another
        // name instead of sharing it.
        if (std::filesystem::create_directory(candidate, error)) {
#ifdef _WIN32
            // Resolves symbolic links in the base, so that the root is the real path.
            m_root = std::filesystem::canonical(candidate).wstring();
#else
            m_root = WideFromUtf8(std::filesystem::canonical(candidate).string());
#endif
            return;
        }
        if (error) {
            ADD_FAILURE() << "cannot create a temporary folder: " << error.message();
            return;
        }
    }
}

TempTree::~TempTree() {
    std::error_code error;
    // Folders made unreadable by a test must be removable again.
    std::filesystem::permissions(FsPath(m_root), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    // The error code keeps a failed removal from throwing out of the destructor. Links are removed
    // themselves, not followed.
    std::filesystem::remove_all(FsPath(m_root), error);
}

std::wstring TempTree::Path(std::wstring_view relative) const {
    std::wstring path = m_root;
    // An empty `relative` gives the root without a trailing separator.
    if (!relative.empty()) {
        path += kPathSeparator;
        for (wchar_t c : relative) {
            path += c == L'/' ? kPathSeparator : c;
        }
    }
    return path;
}

std::wstring TempTree::WriteFile(std::wstring_view relative, std::string_view content) const {
    const std::wstring path = Path(relative);
    // Existing folders are fine; a failure throws.
    std::filesystem::create_directories(FsPath(path).parent_path());
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << Utf8FromWide(path);
    return path;
}

std::wstring TempTree::MakeDir(std::wstring_view relative) const {
    const std::wstring path = Path(relative);
    std::filesystem::create_directories(FsPath(path));
    return path;
}

bool MakeDirectoryLink(const std::wstring& target, const std::wstring& link) {
#ifdef _WIN32
    // Wine answers success without making the link: look for it.
    return CreateSymbolicLinkW(
               link.c_str(), target.c_str(),
               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code error;
    std::filesystem::create_directory_symlink(FsPath(target), FsPath(link), error);
    return !error;
#endif
}

std::unique_ptr<ScopedMount> ScopedMount::Bind(const std::wstring& source,
                                               const std::wstring& target) {
    // The constructor is private, so std::make_unique cannot call it. The result is never null:
    // callers must ask Mounted().
    std::unique_ptr<ScopedMount> mount(new ScopedMount(target));
#ifndef _WIN32
    mount->m_bMounted =
        ::mount(FsPath(source).c_str(), FsPath(target).c_str(), nullptr, MS_BIND, nullptr) == 0;
#else
    (void)source;
#endif
    return mount;
}

std::unique_ptr<ScopedMount> ScopedMount::Small(const std::wstring& target, std::size_t bytes) {
    std::unique_ptr<ScopedMount> mount(new ScopedMount(target));
#ifndef _WIN32
    // tmpfs rounds the size up to whole pages: with pages of 4096 bytes, 5000 gives 8192.
    const std::string size = "size=" + std::to_string(bytes);
    mount->m_bMounted =
        ::mount("tarnvel-test", FsPath(target).c_str(), "tmpfs", 0, size.c_str()) == 0;
#else
    (void)bytes;
#endif
    return mount;
}

ScopedMount::~ScopedMount() {
#ifndef _WIN32
    // MNT_DETACH takes the mount out of the tree at once, even while files in it are open.
    if (m_bMounted) {
        ::umount2(FsPath(m_strTarget).c_str(), MNT_DETACH);
    }
#endif
}

std::string ReadFileBytes(const std::wstring& path) {
    // Binary mode keeps line ends as they are on Windows.
    std::ifstream in(FsPath(path), std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << Utf8FromWide(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MakeSparseFile(const std::wstring& path, std::uint64_t length) {
    { std::ofstream create(FsPath(path), std::ios::binary | std::ios::trunc); }
    // Needs the file to exist and be closed, hence the block above.
    std::filesystem::resize_file(FsPath(path), length);
}

std::string RandomBytes(std::size_t length, std::uint32_t seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes on each
    // platform, and a shorter result is a prefix of a longer one.
    std::mt19937 generator(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::wstring TestDataPath(std::wstring_view name) {
    std::wstring path = GetExecutablePath();
    // Keeps the last separator: "/a/bin/tests" becomes "/a/bin/", then "/a/bin/testdata/" and the
    // name.
    path.erase(path.find_last_of(kPathSeparator) + 1);
    path += L"testdata";
    path += kPathSeparator;
    path += name;
    return path;
}

bool RunningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace testing_support
