/*
 * Compares two releases and reports the result as a table, CSV or JSON. RunDiff settles the
 * encoding, checks both folders, reads both releases and compares them, and a failure at any of
 * these steps ends the run with a message before anything reaches `output`. The finished
 * comparison goes to DiffWriter, which decides nothing about the differences itself: it turns the
 * shared result, the two releases and the encoding into text. The three formats draw on the same
 * helpers for paths, manifest names and totals, so a change to a helper shows in more than one of
 * them. The exit code tells a caller whether the releases differ.
 */
#include "cli/diff_command.h"

#include <cstdint>
#include <limits>

#include "cli/folder_arguments.h"
#include "cli/message_text.h"
#include "cli/write_command.h"
#include "framework/code_page.h"
#include "framework/file_system.h"
#include "manifest/manifest_encoding.h"
#include "manifest/release_diff.h"
#include "manifest/release_reader.h"

namespace {

// Returns a std::string so that a call can share a conditional expression with a literal such as
// "" or "null", as the writers below do for absent values.
std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// A sum of bytes as a table or csv field: the number, or "too large" past the largest
// 64-bit number.
std::string BytesField(const CByteSum& sum) {
    // The flag is tested first because `nBytes` is not to be shown as a total once the sum has
    // overflowed.
    return sum.bTooLarge ? "too large" : Number(sum.nBytes);
}

// A sum of bytes as a JSON value: the number, or the string "too large".
std::string JsonBytes(const CByteSum& sum) {
    // The quotes are part of the result because the caller puts it into the JSON as it stands. A
    // reader of `download_bytes` must therefore accept a number or a string.
    return sum.bTooLarge ? "\"too large\"" : Number(sum.nBytes);
}

// Writes the comparison of two releases.
class DiffWriter {
  public:
    // Keeps references and copies nothing, so all four arguments must outlive the writer. `diff`
    // must come from these same two releases, because its manifest indexes are looked up in them.
    DiffWriter(const CRelease& before, const CRelease& after, const CReleaseDiff& diff,
               const CManifestEncoding& encoding)
        : m_before(before), m_after(after), m_diff(diff), m_encoding(encoding) {}

    // Writes the comparison of the releases in the folders `oldFolder` and `newFolder`.
    void Write(ListFormat format, const std::wstring& oldFolder, const std::wstring& newFolder,
               std::ostream& output) const {
        // There is no default case: a ListFormat value added later would write nothing here until
        // it gets its own case.
        switch (format) {
            case ListFormat::table:
                WriteTable(output);
                break;
            case ListFormat::csv:
                WriteCsv(output);
                break;
            case ListFormat::json:
                WriteJson(oldFolder, newFolder, output);
                break;
        }
    }

  private:
    // Prefers the path of the new release and falls back to the old one for a removed file. At
    // least one side must be present, since the result is dereferenced without a further test.
    std::wstring PathOf(const CFileDifference& difference) const {
        return m_encoding.ToWide(
            (difference.after ? difference.after : difference.before)->strPath);
    }

    // `nManifest` is an index into the manifests of the release the file came from, so the old
    // side is looked up in `m_before`. An empty result means the old release lacks the file; the
    // table and JSON writers test for that.
    std::wstring ManifestBefore(const CFileDifference& difference) const {
        return difference.before ? m_before.m_manifests[difference.before->nManifest].strFileName
                                 : std::wstring();
    }

    // The counterpart for the new side: the index belongs to `m_after`, and an empty result means
    // that the new release lacks the file.
    std::wstring ManifestAfter(const CFileDifference& difference) const {
        return difference.after ? m_after.m_manifests[difference.after->nManifest].strFileName
                                : std::wstring();
    }

    // The word goes into the CSV without CsvField and into the JSON between handwritten quotes, so
    // it must stay free of commas, quotes and backslashes.
    const char* TotalChange() const { return m_diff.Differs() ? "changed" : "unchanged"; }

    // The sentence that sums the comparison up.
    std::string Sentence() const {
        // With no differences one pair of counts serves for both releases, and it is taken from
        // the new one.
        if (!m_diff.Differs()) {
            return "No differences: both releases list the same " + Number(m_after.m_files.size()) +
                   " files in " + Number(m_after.m_manifests.size()) + " manifests";
        }
        // Past the 64-bit range the sentence gives a lower bound in place of a sum: "more than
        // 18446744073709551615 bytes (too large to add up)".
        const CByteSum& bytes = m_diff.m_downloadBytes;
        return Number(m_diff.m_nAdded) + " added, " + Number(m_diff.m_nRemoved) + " removed, " +
               Number(m_diff.m_nChanged) + " changed, " + Number(m_diff.m_nMoved) +
               " moved: a client downloads " + Number(m_diff.m_nDownloadFiles) + " files, " +
               (bytes.bTooLarge ? "more than " + Number(std::numeric_limits<std::uint64_t>::max()) +
                                      " bytes (too large to add up)"
                                : Number(bytes.nBytes) + " bytes");
    }

    void WriteTable(std::ostream& output) const {
        // The table of files is left out when no file differs, header included. The table of
        // manifests below is written in either case, so the total row is there even for equal
        // releases.
        if (!m_diff.m_files.empty()) {
            std::vector<std::vector<std::string>> lines;
            lines.push_back({"Change", "Old length", "New length", "Manifest", "Path"});
            for (const CFileDifference& file : m_diff.m_files) {
                const std::wstring before = ManifestBefore(file);
                const std::wstring after = ManifestAfter(file);
                // Five cells, in the order of the header. A length is blank on the side that lacks
                // the file. The manifest cell shows one name when a side is absent or both agree,
                // and both otherwise: a file that went from manifest A to manifest B gives "A ->
                // B", an added file in B just "B".
                lines.push_back(
                    {MessageText(GetReleaseChangeName(file.change)),
                     file.before ? Number(file.before->nLength) : "",
                     file.after ? Number(file.after->nLength) : "",
                     MessageText(after.empty()                       ? before
                                 : before.empty() || before == after ? after
                                                                     : before + L" -> " + after),
                     MessageText(PathOf(file))});
            }
            WriteTableLines(lines, output);
            output << "\n";
        }
        std::vector<std::vector<std::string>> lines;
        lines.push_back(
            {"Manifest", "Change", "Old files", "New files", "Download files", "Download bytes"});
        // A blank file count means that the release has no such manifest, which keeps it apart
        // from a manifest that lists 0 files.
        for (const CManifestDifference& manifest : m_diff.m_manifests) {
            lines.push_back({MessageText(manifest.strName), MessageText(manifest.GetChangeName()),
                             manifest.before ? Number(manifest.before->nFiles) : "",
                             manifest.after ? Number(manifest.after->nFiles) : "",
                             Number(manifest.nDownloadFiles), BytesField(manifest.downloadBytes)});
        }
        // The file counts come from the releases themselves and the download figures from the
        // comparison; none of them is added up from the rows above.
        lines.push_back({"(total)", TotalChange(), Number(m_before.m_files.size()),
                         Number(m_after.m_files.size()), Number(m_diff.m_nDownloadFiles),
                         BytesField(m_diff.m_downloadBytes)});
        WriteTableLines(lines, output);
        output << "\n" << Sentence() << "\n";
    }

    void WriteCsv(std::ostream& output) const {
        // Three kinds of record share these 13 columns, and the first column tells them apart. A
        // row leaves the columns that don't apply to it empty, so adding or moving a column means
        // recounting the literal commas in all three kinds of row.
        output << "record,change,path,old_manifest,new_manifest,old_length,new_length,old_md5,"
                  "new_md5,old_files,new_files,download_files,download_bytes\r\n";
        // Puts the comma in front of the value, so a row must start with a bare first column, and
        // a number written without this helper needs its own comma.
        const auto field = [](const std::wstring& text) { return "," + CsvField(text); };
        for (const CFileDifference& file : m_diff.m_files) {
            // The ",,," after the MD5s closes the new MD5 and skips old_files and new_files, which
            // brings the next value to download_files. `file.after` is read for the byte count
            // just when Downloaded() holds, so that must imply a new side.
            output << "file" << field(GetReleaseChangeName(file.change)) << field(PathOf(file))
                   << field(ManifestBefore(file)) << field(ManifestAfter(file)) << ","
                   << (file.before ? Number(file.before->nLength) : "") << ","
                   << (file.after ? Number(file.after->nLength) : "")
                   << field(file.before ? m_encoding.ToWide(file.before->strMD5) : L"")
                   << field(file.after ? m_encoding.ToWide(file.after->strMD5) : L"") << ",,,"
                   << (file.Downloaded() ? 1 : 0) << ","
                   << (file.Downloaded() ? file.after->nLength : 0) << "\r\n";
        }
        for (const CManifestDifference& manifest : m_diff.m_manifests) {
            // The lone comma leaves path empty. The manifest name then stands under old_manifest,
            // new_manifest or both, depending on which releases have it, and the five commas skip
            // both lengths and both MD5s to reach old_files.
            output << "manifest" << field(manifest.GetChangeName()) << ","
                   << field(manifest.before ? manifest.strName : L"")
                   << field(manifest.after ? manifest.strName : L"") << ",,,,,"
                   << (manifest.before ? Number(manifest.before->nFiles) : "") << ","
                   << (manifest.after ? Number(manifest.after->nFiles) : "") << ","
                   << manifest.nDownloadFiles << "," << BytesField(manifest.downloadBytes)
                   << "\r\n";
        }
        // The change is column 2 and old_files column 10, hence the eight commas between them,
        // which leave seven columns empty.
        output << "total," << TotalChange() << ",,,,,,,," << m_before.m_files.size() << ","
               << m_after.m_files.size() << "," << m_diff.m_nDownloadFiles << ","
               << BytesField(m_diff.m_downloadBytes) << "\r\n";
    }

    void WriteJson(const std::wstring& oldFolder, const std::wstring& newFolder,
                   std::ostream& output) const {
        // Turns the empty name that ManifestBefore and ManifestAfter give for an absent side into
        // a JSON null. The MD5s below test the side itself instead, so an empty MD5 of a present
        // file stays a string.
        const auto text = [](const std::wstring& value) {
            return value.empty() ? std::string("null") : JsonString(value);
        };
        output << "{\"old\": " << JsonString(oldFolder) << ",\n \"new\": " << JsonString(newFolder)
               << ",\n \"files\": [";
        for (std::size_t i = 0; i < m_diff.m_files.size(); ++i) {
            const CFileDifference& file = m_diff.m_files[i];
            // The separator goes before the element: a bare line break for the first, a comma and
            // a line break from the second on, so no trailing comma can arise.
            output << (i ? ",\n  " : "\n  ")
                   << "{\"change\": " << JsonString(GetReleaseChangeName(file.change))
                   << ", \"path\": " << JsonString(PathOf(file))
                   << ", \"old_manifest\": " << text(ManifestBefore(file))
                   << ", \"new_manifest\": " << text(ManifestAfter(file))
                   << ", \"old_length\": " << (file.before ? Number(file.before->nLength) : "null")
                   << ", \"new_length\": " << (file.after ? Number(file.after->nLength) : "null")
                   << ", \"old_md5\": "
                   << (file.before ? JsonString(m_encoding.ToWide(file.before->strMD5)) : "null")
                   << ", \"new_md5\": "
                   << (file.after ? JsonString(m_encoding.ToWide(file.after->strMD5)) : "null")
                   << ", \"download_files\": " << (file.Downloaded() ? 1 : 0)
                   << ", \"download_bytes\": " << (file.Downloaded() ? file.after->nLength : 0)
                   << "}";
        }
        // An empty array closes on the same line as "[]"; otherwise the bracket gets a line of its
        // own after the last element.
        output << (m_diff.m_files.empty() ? "],\n" : "\n ],\n") << " \"manifests\": [";
        for (std::size_t i = 0; i < m_diff.m_manifests.size(); ++i) {
            const CManifestDifference& manifest = m_diff.m_manifests[i];
            output << (i ? ",\n  " : "\n  ") << "{\"name\": " << JsonString(manifest.strName)
                   << ", \"change\": " << JsonString(manifest.GetChangeName())
                   << ", \"old_files\": "
                   << (manifest.before ? Number(manifest.before->nFiles) : "null")
                   << ", \"new_files\": "
                   << (manifest.after ? Number(manifest.after->nFiles) : "null")
                   << ", \"download_files\": " << manifest.nDownloadFiles
                   << ", \"download_bytes\": " << JsonBytes(manifest.downloadBytes) << "}";
        }
        output << (m_diff.m_manifests.empty() ? "],\n" : "\n ],\n") << " \"total\": {\"change\": \""
               << TotalChange() << "\", \"added\": " << m_diff.m_nAdded
               << ", \"removed\": " << m_diff.m_nRemoved << ", \"changed\": " << m_diff.m_nChanged
               << ", \"moved\": " << m_diff.m_nMoved
               << ", \"old_files\": " << m_before.m_files.size()
               << ", \"new_files\": " << m_after.m_files.size()
               << ", \"download_files\": " << m_diff.m_nDownloadFiles
               << ", \"download_bytes\": " << JsonBytes(m_diff.m_downloadBytes) << "}}\n";
    }

    const CRelease& m_before;
    const CRelease& m_after;
    const CReleaseDiff& m_diff;
    const CManifestEncoding& m_encoding;
};

// Reads the release in the normalized `folder`; false, with one line on `errors`, when it
// cannot be read. Warns of each manifest whose MD5 is not the listed one.
bool ReadReleaseOrSay(const std::wstring& folder, const CManifestEncoding& encoding,
                      CRelease* release, std::ostream& errors) {
    std::wstring error;
    if (!ReadRelease(folder, encoding, release, &error)) {
        errors << kMessagePrefix << MessageText(error) << "\n";
        return false;
    }
    // A differing MD5 is a warning and not a failure: the release is still compared, and the exit
    // code doesn't reflect it.
    for (const CReleaseManifest& manifest : release->m_manifests) {
        if (!manifest.bListedMD5) {
            errors << kMessagePrefix << "warning: " << MessageText(folder) << ": the MD5 of "
                   << MessageText(manifest.strFileName) << " is " << MessageText(manifest.strMD5)
                   << ", not the one that LuaGameVersion.ini lists: the release is not as a "
                      "write leaves it\n";
        }
    }
    return true;
}

}  // namespace

int RunDiff(const DiffOptions& options, std::ostream& output, std::ostream& errors) {
    CCodePage codePage;
    if (!ChooseEncoding(options.encoding, &codePage, errors)) {
        return kExitFailure;
    }
    std::vector<std::wstring> folders;
    if (!CheckFolders({options.oldFolder, options.newFolder}, &folders, errors)) {
        return kExitFailure;
    }
    const CManifestEncoding encoding(codePage);
    CRelease before;
    CRelease after;
    // The old release is read first, and a failure there skips the new one, so one unreadable
    // release gives one error line even if both are unreadable.
    if (!ReadReleaseOrSay(folders[0], encoding, &before, errors) ||
        !ReadReleaseOrSay(folders[1], encoding, &after, errors)) {
        return kExitFailure;
    }
    CReleaseDiff diff;
    std::wstring error;
    if (!CompareReleases(before, after, encoding, &diff, &error)) {
        errors << kMessagePrefix << MessageText(error) << "\n";
        return kExitFailure;
    }
    DiffWriter(before, after, diff, encoding).Write(options.format, folders[0], folders[1], output);
    // Differences give kExitProblems, distinct from the kExitFailure of a comparison that could
    // not be made, so a script can tell the outcomes apart without parsing the output.
    return diff.Differs() ? kExitProblems : kExitSuccess;
}
