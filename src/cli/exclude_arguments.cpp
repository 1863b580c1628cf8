/*
 * Fills a CExcludePatterns from the command line's options, first the pattern files and then the
 * single patterns, and words the summary of what was left out. The first failure prints one line
 * and ends the loading, so a caller must not go on with `excludes` after false: it may already
 * hold the patterns read before.
 */
#include "cli/exclude_arguments.h"

#include "cli/message_text.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "manifest/bounded_read.h"

namespace {

// Adds the patterns of the file `path`; false, with one line on `errors`, when it cannot.
bool LoadFile(const std::wstring& path, CExcludePatterns* excludes, std::ostream& errors) {
    std::string bytes;
    const CBoundedRead read = ReadFileWithin(path, kMaxExcludeFileBytes, &bytes);
    switch (read.m_outcome) {
        case CBoundedRead::read:
            break;
        case CBoundedRead::cannotOpen:
            errors << kMessagePrefix << "cannot read the exclude file " << MessageText(path) << ": "
                   << MessageText(GetSystemErrorText(read.m_dwError)) << "\n";
            return false;
        case CBoundedRead::tooLarge:
            // The shift turns bytes into MiB: 16 << 20 bytes print as 16.
            errors << kMessagePrefix << "the exclude file " << MessageText(path)
                   << " has more than the " << (kMaxExcludeFileBytes >> 20)
                   << " MiB that a pattern file may have\n";
            return false;
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view text = bytes;
    // Left in place, the mark would become part of the first line, and that pattern would match
    // nothing or a comment be taken for a pattern.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::wstring error;
    // The error already names the line, so the file is all that is added here.
    if (!excludes->AddLines(WideFromUtf8(text), &error)) {
        errors << kMessagePrefix << "the exclude file " << MessageText(path) << ", "
               << MessageText(error) << "\n";
        return false;
    }
    return true;
}

// Zero takes the plural: "0 files", "1 file", "2 files".
std::string Count(std::size_t number, const char* one, const char* many) {
    return std::to_string(number) + " " + (number == 1 ? one : many);
}

}  // namespace

bool LoadExcludePatterns(const ExcludeOptions& options, CExcludePatterns* excludes,
                         std::ostream& errors) {
    for (const std::wstring& file : options.files) {
        if (!LoadFile(file, excludes, errors)) {
            return false;
        }
    }
    for (const std::wstring& pattern : options.patterns) {
        std::wstring error;
        if (!excludes->Add(pattern, &error)) {
            errors << kMessagePrefix << "the exclude pattern \"" << MessageText(pattern)
                   << "\" is malformed: " << MessageText(error) << "\n";
            return false;
        }
    }
    return true;
}

std::string DescribeExcluded(std::size_t files, std::size_t folders) {
    return Count(files, "file", "files") + " and " + Count(folders, "folder", "folders") +
           ", matched by the exclude patterns (nothing below an excluded folder is walked)";
}
