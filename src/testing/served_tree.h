// What the verify tests share: an update tree with its manifests in a folder that a web
// server serves, and runs of `tarnvel verify` with their output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_tree.h"

namespace testing_support {

// A tree in upd/ (readme.txt, two game folders, an empty file) in a fresh folder below
// `servedRoot`, whose manifests go beside upd/.
class ServedTree {
  public:
    explicit ServedTree(const std::wstring& servedRoot);

    // The folder's full path and that of `relative` ("/"-separated) in it.
    std::wstring Root() const { return m_tree.Root(); }
    std::wstring Path(std::string_view relative) const;
    // The folder's name, the first component of its URLs below the server's.
    std::string Name() const;

    void WriteFile(std::string_view relative, std::string_view bytes) const;
    void Remove(std::string_view relative) const;
    // Writes the manifests of upd/, in UTF-8, with the update URL `updateUrl`.
    void WriteManifests(const std::string& updateUrl) const;

  private:
    TempTree m_tree;
};

struct VerifyRun {
    int code;
    std::string output;
    std::string errors;

    // The lines of the output but the summary.
    std::vector<std::string> Differences() const;
    // The lines of the output, and of the errors.
    std::vector<std::string> OutputLines() const;
    std::vector<std::string> ErrorLines() const;
};

// Runs `tarnvel verify baseUrl --encoding UTF-8` with timeouts of two seconds (unless
// `options` give --connect-timeout or --stall-timeout) and `options`.
VerifyRun RunVerifyCommand(const std::string& baseUrl, std::vector<std::string> options = {});

}  // namespace testing_support
