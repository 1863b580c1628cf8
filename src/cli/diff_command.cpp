/*
 * Compares the file lists of two releases and reports, as a table, CSV or JSON, which files and
 * manifests differ and how much a client downloads. RunDiff settles the encoding and both folders,
 * reads the releases and hands them to a ReleaseDiff, which keeps pointers into them, so they have
 * to outlive it. Compare sorts views of both file lists, pairs up the manifests and then merges
 * the lists, passing each difference to Add, which also keeps the totals. Write and Differs read
 * that result, so they are meaningful after Compare has returned true.
 */
#include "cli/diff_command.h"

#include <algorithm>
#include <map>

#include "cli/folder_arguments.h"
#include "cli/message_text.h"
#include "cli/write_command.h"
#include "framework/code_page.h"
#include "framework/file_system.h"
#include "manifest/manifest_encoding.h"
#include "manifest/release_reader.h"

namespace {

enum class Change { added, removed, changed, moved, changedAndMoved };

// These words go out in all three formats, so changing one changes what scripts parse from the CSV
// and JSON.
const wchar_t* ChangeName(Change change) {
    switch (change) {
        case Change::added:
            return L"added";
        case Change::removed:
            return L"removed";
        case Change::changed:
            return L"changed";
        case Change::moved:
            return L"moved";
        case Change::changedAndMoved:
            return L"changed+moved";
    }
    // Reached for a value outside the enumeration; the switch has no default, which lets a
    // compiler warn when a new Change has no case.
    return L"";
}

// One file that differs; `before` is absent for an added file, `after` for a removed one.
struct FileDifference {
    // Both pointers refer to elements of the releases' own m_files and are not owned here.
    Change change;
    const CReleaseFile* before;
    const CReleaseFile* after;

    // Whether a client downloads it: added or changed.
    bool Downloaded() const { return after && change != Change::moved; }
};

// One manifest of either release, with what a client downloads of it.
struct ManifestSummary {
    // The file name in the new release, or the old release's name when the manifest is gone from
    // the new one.
    std::wstring name;
    const CReleaseManifest* before = nullptr;
    const CReleaseManifest* after = nullptr;
    // Set by Add when a file of this manifest differs on either side; it stays false for a
    // manifest without differing files.
    bool touched = false;
    std::uint64_t downloadFiles = 0;
    std::uint64_t downloadBytes = 0;

    // A missing side wins over `touched`: a new manifest whose files were all added is touched as
    // well, yet reads "added".
    const wchar_t* ChangeText() const {
        return !before ? L"added" : !after ? L"removed" : touched ? L"changed" : L"unchanged";
    }
};

// Sums over all differences. One file of 500 bytes that was changed and moved gives changed 1 and
// moved 1, but downloadFiles 1 and downloadBytes 500, so the four change counts can add up to more
// than the number of differing files.
struct Totals {
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    // The changed and the moved files both count a file that was changed and moved.
    std::uint64_t changed = 0;
    std::uint64_t moved = 0;
    std::uint64_t downloadFiles = 0;
    std::uint64_t downloadBytes = 0;
};

// The comparison of two releases.
class ReleaseDiff {
  public:
    // Stores references, not copies: both releases and the encoding must stay alive and unmodified
    // as long as this object is used.
    ReleaseDiff(const CRelease& before, const CRelease& after, const CManifestEncoding& encoding)
        : m_before(before), m_after(after), m_encoding(encoding) {}

    // Compares the releases; false, with `error` set, when one lists a path twice.
    bool Compare(std::wstring* error) {
        const std::vector<const CReleaseFile*> before = SortedFiles(m_before);
        const std::vector<const CReleaseFile*> after = SortedFiles(m_after);
        // The merge below pairs one old file with one new file per path, so a repeated path has to
        // be ruled out first. The old release is checked first, and its error is the one reported
        // if both have duplicates.
        if (!CheckUnique(before, m_before, L"old", error) ||
            !CheckUnique(after, m_after, L"new", error)) {
            return false;
        }
        // Must come before the first Add, which looks up its manifest entries through the index
        // tables filled here.
        SummarizeManifests();
        std::size_t i = 0;
        std::size_t j = 0;
        // Merges two sorted lists in one pass; the smaller path is always consumed first. With old
        // paths a, c and new paths b, c: a is below b, so it is removed; b is below c, so it is
        // added; then c meets c and the two are compared.
        while (i < before.size() || j < after.size()) {
            // The end checks come before the element accesses: once the new list is used up, the
            // loop condition guarantees that an old file is left, and the rest of the old list is
            // reported as removed.
            if (j == after.size() ||
                (i < before.size() && before[i]->strPath < after[j]->strPath)) {
                Add({Change::removed, before[i++], nullptr});
            } else if (i == before.size() || after[j]->strPath < before[i]->strPath) {
                Add({Change::added, nullptr, after[j++]});
            } else {
                const CReleaseFile* old = before[i++];
                const CReleaseFile* now = after[j++];
                // Either difference is enough, so a file whose MD5 text is equal but whose length
                // is not still counts as changed.
                const bool changed = old->strMD5 != now->strMD5 || old->nLength != now->nLength;
                // Each nManifest is an index into its own release's manifests, so the two numbers
                // can't be compared directly; the manifests' strKind is what identifies the same
                // manifest across releases.
                const bool moved = m_before.m_manifests[old->nManifest].strKind !=
                                   m_after.m_manifests[now->nManifest].strKind;
                // A file that is equal in content and manifest is not recorded at all, which is
                // why an empty m_files means that no file differs.
                if (changed || moved) {
                    Add({changed ? (moved ? Change::changedAndMoved : Change::changed)
                                 : Change::moved,
                         old, now});
                }
            }
        }
        return true;
    }

    bool Differs() const {
        // The manifests are checked too, because one without files can appear or vanish without
        // leaving any entry in m_files.
        return !m_files.empty() ||
               std::any_of(m_manifests.begin(), m_manifests.end(),
                           [](const ManifestSummary& m) { return !m.before || !m.after; });
    }

    // Writes the comparison of the releases in the folders `oldFolder` and `newFolder`.
    void Write(ListFormat format, const std::wstring& oldFolder, const std::wstring& newFolder,
               std::ostream& output) const {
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
    static std::vector<const CReleaseFile*> SortedFiles(const CRelease& release) {
        std::vector<const CReleaseFile*> files;
        files.reserve(release.m_files.size());
        // Iterates by reference because the addresses are kept; a copy here would leave dangling
        // pointers.
        for (const CReleaseFile& file : release.m_files) {
            files.push_back(&file);
        }
        // Orders by the bytes of the path, the same comparison that the merge uses. Being stable,
        // it keeps files with equal paths in listing order, so the duplicate message names the
        // manifests in that order.
        std::stable_sort(
            files.begin(), files.end(),
            [](const CReleaseFile* a, const CReleaseFile* b) { return a->strPath < b->strPath; });
        return files;
    }

    // Expects `files` sorted by path, since it looks at neighbours only. It reports the first
    // repeated path and writes `error` only in that case; `release` must be the one the files came
    // from, because their nManifest values index its manifests.
    bool CheckUnique(const std::vector<const CReleaseFile*>& files, const CRelease& release,
                     const wchar_t* which, std::wstring* error) const {
        const auto twice = std::adjacent_find(
            files.begin(), files.end(),
            [](const CReleaseFile* a, const CReleaseFile* b) { return a->strPath == b->strPath; });
        if (twice == files.end()) {
            return true;
        }
        *error = std::wstring(L"the ") + which + L" release lists " +
                 m_encoding.ToWide((*twice)->strPath) + L" twice, in " +
                 release.m_manifests[(*twice)->nManifest].strFileName + L" and " +
                 release.m_manifests[(*(twice + 1))->nManifest].strFileName +
                 L": a client cannot tell which one it gets";
        return false;
    }

    // Builds one entry per manifest, pairing the releases by strKind. If the new release has kinds
    // A, B and the old one B, C, the entries are A (new only), B (both), C (old only);
    // m_afterSummary becomes 0, 1 and m_beforeSummary becomes 1, 2.
    void SummarizeManifests() {
        std::map<std::string, std::size_t> byKind;
        for (const CReleaseManifest& manifest : m_after.m_manifests) {
            // Takes the size before the push_back, which is the index that the new entry is about
            // to get.
            byKind.emplace(manifest.strKind, m_manifests.size());
            m_manifests.push_back({manifest.strFileName, nullptr, &manifest});
        }
        for (const CReleaseManifest& manifest : m_before.m_manifests) {
            const auto found = byKind.find(manifest.strKind);
            if (found != byKind.end()) {
                m_manifests[found->second].before = &manifest;
            } else {
                m_manifests.push_back({manifest.strFileName, &manifest, nullptr});
            }
        }
        m_afterSummary.resize(m_after.m_manifests.size());
        m_beforeSummary.resize(m_before.m_manifests.size());
        for (std::size_t i = 0; i < m_manifests.size(); ++i) {
            if (const CReleaseManifest* after = m_manifests[i].after) {
                // Subtracting the start of the vector's storage turns the pointer back into the
                // manifest's index, the same number that a file's nManifest holds.
                m_afterSummary[static_cast<std::size_t>(after - m_after.m_manifests.data())] = i;
            }
            if (const CReleaseManifest* before = m_manifests[i].before) {
                m_beforeSummary[static_cast<std::size_t>(before - m_before.m_manifests.data())] = i;
            }
        }
    }

    // Records one difference and charges it to the manifests on both sides. A file of 500 bytes
    // that was changed and moved marks the old and the new manifest as touched, but its 500 bytes
    // go to the new one alone.
    void Add(const FileDifference& difference) {
        m_files.push_back(difference);
        switch (difference.change) {
            case Change::added:
                ++m_totals.added;
                break;
            case Change::removed:
                ++m_totals.removed;
                break;
            case Change::changed:
                ++m_totals.changed;
                break;
            case Change::moved:
                ++m_totals.moved;
                break;
            case Change::changedAndMoved:
                ++m_totals.changed;
                ++m_totals.moved;
                break;
        }
        if (difference.before) {
            m_manifests[m_beforeSummary[difference.before->nManifest]].touched = true;
        }
        if (difference.after) {
            ManifestSummary& summary = m_manifests[m_afterSummary[difference.after->nManifest]];
            summary.touched = true;
            // A file that was only moved touches its manifests without adding to any download; a
            // removed file never gets here, as it has no `after`.
            if (difference.Downloaded()) {
                ++summary.downloadFiles;
                summary.downloadBytes += difference.after->nLength;
                ++m_totals.downloadFiles;
                m_totals.downloadBytes += difference.after->nLength;
            }
        }
    }

    // Either side would give the same text when both exist, because files are paired by equal
    // paths.
    std::wstring PathOf(const FileDifference& difference) const {
        return m_encoding.ToWide(
            (difference.after ? difference.after : difference.before)->strPath);
    }

    // Empty for an added file. The table picks its manifest cell by that, and the JSON turns it
    // into null.
    std::wstring ManifestBefore(const FileDifference& difference) const {
        return difference.before ? m_before.m_manifests[difference.before->nManifest].strFileName
                                 : std::wstring();
    }

    std::wstring ManifestAfter(const FileDifference& difference) const {
        return difference.after ? m_after.m_manifests[difference.after->nManifest].strFileName
                                : std::wstring();
    }

    static std::string Number(std::uint64_t value) { return std::to_string(value); }

    // The sentence that sums the comparison up.
    std::string Sentence() const {
        if (!Differs()) {
            // The new release's counts stand for both, since without differences every file and
            // manifest has its counterpart.
            return "No differences: both releases list the same " + Number(m_after.m_files.size()) +
                   " files in " + Number(m_after.m_manifests.size()) + " manifests";
        }
        return Number(m_totals.added) + " added, " + Number(m_totals.removed) + " removed, " +
               Number(m_totals.changed) + " changed, " + Number(m_totals.moved) +
               " moved: a client downloads " + Number(m_totals.downloadFiles) + " files, " +
               Number(m_totals.downloadBytes) + " bytes";
    }

    void WriteTable(std::ostream& output) const {
        if (!m_files.empty()) {
            std::vector<std::vector<std::string>> lines;
            lines.push_back({"Change", "Old length", "New length", "Manifest", "Path"});
            for (const FileDifference& file : m_files) {
                const std::wstring before = ManifestBefore(file);
                const std::wstring after = ManifestAfter(file);
                lines.push_back(
                    {MessageText(ChangeName(file.change)),
                     file.before ? Number(file.before->nLength) : "",
                     file.after ? Number(file.after->nLength) : "",
                     MessageText(after.empty()                       ? before
                                 : before.empty() || before == after ? after
                                                                     : before + L" -> " + after),
                     MessageText(PathOf(file))});
            }
            WriteTableLines(lines, 4, output);
            output << "\n";
        }
        std::vector<std::vector<std::string>> lines;
        lines.push_back(
            {"Manifest", "Change", "Old files", "New files", "Download files", "Download bytes"});
        for (const ManifestSummary& manifest : m_manifests) {
            lines.push_back({MessageText(manifest.name), MessageText(manifest.ChangeText()),
                             manifest.before ? Number(manifest.before->nFiles) : "",
                             manifest.after ? Number(manifest.after->nFiles) : "",
                             Number(manifest.downloadFiles), Number(manifest.downloadBytes)});
        }
        // Counts the files of the releases themselves rather than adding up the nFiles values of
        // the rows above.
        lines.push_back({"(total)", Differs() ? "changed" : "unchanged",
                         Number(m_before.m_files.size()), Number(m_after.m_files.size()),
                         Number(m_totals.downloadFiles), Number(m_totals.downloadBytes)});
        WriteTableLines(lines, 5, output);
        output << "\n" << Sentence() << "\n";
    }

    void WriteCsv(std::ostream& output) const {
        output << "record,change,path,old_manifest,new_manifest,old_length,new_length,old_md5,"
                  "new_md5,old_files,new_files,download_files,download_bytes\r\n";
        // Puts the comma in front of the value, so every call both ends the previous column and
        // fills the next one.
        const auto field = [](const std::wstring& text) { return "," + CsvField(text); };
        // Each record must fill the header's 13 columns. Here the three commas after new_md5 leave
        // old_files and new_files empty and open download_files.
        for (const FileDifference& file : m_files) {
            output << "file" << field(ChangeName(file.change)) << field(PathOf(file))
                   << field(ManifestBefore(file)) << field(ManifestAfter(file)) << ","
                   << (file.before ? Number(file.before->nLength) : "") << ","
                   << (file.after ? Number(file.after->nLength) : "")
                   << field(file.before ? m_encoding.ToWide(file.before->strMD5) : L"")
                   << field(file.after ? m_encoding.ToWide(file.after->strMD5) : L"") << ",,,"
                   << (file.Downloaded() ? 1 : 0) << ","
                   << (file.Downloaded() ? file.after->nLength : 0) << "\r\n";
        }
        // The path stays empty, and the five commas after new_manifest skip the lengths and MD5s
        // to reach old_files.
        for (const ManifestSummary& manifest : m_manifests) {
            output << "manifest" << field(manifest.ChangeText()) << ","
                   << field(manifest.before ? manifest.name : L"")
                   << field(manifest.after ? manifest.name : L"") << ",,,,,"
                   << (manifest.before ? Number(manifest.before->nFiles) : "") << ","
                   << (manifest.after ? Number(manifest.after->nFiles) : "") << ","
                   << manifest.downloadFiles << "," << manifest.downloadBytes << "\r\n";
        }
        // The eight commas leave path to new_md5 empty and open old_files, the tenth column.
        output << "total," << (Differs() ? "changed" : "unchanged") << ",,,,,,,,"
               << m_before.m_files.size() << "," << m_after.m_files.size() << ","
               << m_totals.downloadFiles << "," << m_totals.downloadBytes << "\r\n";
    }

    void WriteJson(const std::wstring& oldFolder, const std::wstring& newFolder,
                   std::ostream& output) const {
        // For names that may not apply: the manifest of an added file's old side is empty and
        // becomes null instead of "".
        const auto text = [](const std::wstring& value) {
            return value.empty() ? std::string("null") : JsonString(value);
        };
        output << "{\"old\": " << JsonString(oldFolder) << ",\n \"new\": " << JsonString(newFolder)
               << ",\n \"files\": [";
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            const FileDifference& file = m_files[i];
            // The separator goes before each element but the first, so no comma trails the last
            // one, which JSON would not allow.
            output << (i ? ",\n  " : "\n  ")
                   << "{\"change\": " << JsonString(ChangeName(file.change))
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
        // An empty list closes on the line that opened it, as "[]"; otherwise the bracket gets a
        // line of its own.
        output << (m_files.empty() ? "],\n" : "\n ],\n") << " \"manifests\": [";
        for (std::size_t i = 0; i < m_manifests.size(); ++i) {
            const ManifestSummary& manifest = m_manifests[i];
            output << (i ? ",\n  " : "\n  ") << "{\"name\": " << JsonString(manifest.name)
                   << ", \"change\": " << JsonString(manifest.ChangeText()) << ", \"old_files\": "
                   << (manifest.before ? Number(manifest.before->nFiles) : "null")
                   << ", \"new_files\": "
                   << (manifest.after ? Number(manifest.after->nFiles) : "null")
                   << ", \"download_files\": " << manifest.downloadFiles
                   << ", \"download_bytes\": " << manifest.downloadBytes << "}";
        }
        output << (m_manifests.empty() ? "],\n" : "\n ],\n") << " \"total\": {\"change\": \""
               << (Differs() ? "changed" : "unchanged") << "\", \"added\": " << m_totals.added
               << ", \"removed\": " << m_totals.removed << ", \"changed\": " << m_totals.changed
               << ", \"moved\": " << m_totals.moved
               << ", \"old_files\": " << m_before.m_files.size()
               << ", \"new_files\": " << m_after.m_files.size()
               << ", \"download_files\": " << m_totals.downloadFiles
               << ", \"download_bytes\": " << m_totals.downloadBytes << "}}\n";
    }

    const CRelease& m_before;
    const CRelease& m_after;
    const CManifestEncoding& m_encoding;
    std::vector<FileDifference> m_files;
    // The manifests in their listing's order, and the index there of each manifest of
    // either release.
    std::vector<ManifestSummary> m_manifests;
    // Indexed by a file's nManifest in the old release; m_afterSummary does the same for the new
    // one. They hold indices rather than pointers, so they stay valid while m_manifests grows.
    std::vector<std::size_t> m_beforeSummary;
    std::vector<std::size_t> m_afterSummary;
    Totals m_totals;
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
    for (const CReleaseManifest& manifest : release->m_manifests) {
        // A mismatch only warns and the release is still compared. The folder is part of the
        // message because either release can cause it.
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
    // The results are used by position: folders[0] is the old release and folders[1] the new one.
    if (!CheckFolders({options.oldFolder, options.newFolder}, &folders, errors)) {
        return kExitFailure;
    }
    const CManifestEncoding encoding(codePage);
    CRelease before;
    CRelease after;
    // Stops at the first release that cannot be read, so a failure there prints a single error and
    // the new release isn't read after the old one failed.
    if (!ReadReleaseOrSay(folders[0], encoding, &before, errors) ||
        !ReadReleaseOrSay(folders[1], encoding, &after, errors)) {
        return kExitFailure;
    }
    ReleaseDiff diff(before, after, encoding);
    std::wstring error;
    if (!diff.Compare(&error)) {
        errors << kMessagePrefix << MessageText(error) << "\n";
        return kExitFailure;
    }
    // Nothing goes to `output` before this point, so every failure above leaves it empty.
    diff.Write(options.format, folders[0], folders[1], output);
    // Differences are a normal outcome with an exit code of their own, which lets a script tell
    // them from a failure.
    return diff.Differs() ? kExitProblems : kExitSuccess;
}
