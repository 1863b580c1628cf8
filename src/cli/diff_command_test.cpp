/*
 * Runs the `diff` command through RunCommandLine against small releases laid out in a temporary
 * folder, and checks its exit code, listings and messages. The table-driven test derives a new
 * release from a common base, computes the rows it expects from the two in-memory releases, and
 * converts the JSON, CSV and table outputs back to the same row texts, so that one expectation
 * serves the three formats. The other tests cover sums beyond 64 bits, manifests in GBK, releases
 * that cannot be read and a digest that does not match. Releases must be on disk before the
 * command runs, and a run discards the output of the one before it.
 */
#include "cli/diff_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "cli/write_command.h"
#include "framework/text.h"
#include "testing/csv_reader.h"
#include "testing/reference_md5.h"
#include "testing/temp_tree.h"

namespace {

using testing_support::ReadCsv;
using testing_support::ReferenceMd5;
using testing_support::TempTree;

// One element of a release: its kind, its path (LocalPath and FileName) and the bytes of
// the file it stands for.
struct Item {
    // Becomes the manifest's file name with ".json" added, and the KindID value in the version
    // file: "chess" gives chess.json.
    std::string kind;
    // Separated by "/", and the identity of an item: With, Without and Find go by this text alone,
    // not by the kind.
    std::string path;
    // Never written to disk as a file of its own; only its size and MD5 reach the manifest, which
    // is what the comparison works from.
    std::string content;
};

using Release = std::vector<Item>;

// Gives the digest in UTF-8, so that the same text can go into a manifest, into the version file
// and into an expected row.
std::string Md5Text(const std::string& bytes) {
    return Utf8FromWide(ReferenceMd5(bytes));
}

// Writes `release` into `folder` as the writer lays a release out, in UTF-8: one manifest
// per kind, the kinds in order of their first item, and LuaGameVersion.ini with each
// manifest's MD5.
void WriteRelease(const TempTree& tree, const std::wstring& folder, const Release& release) {
    // The map below sorts its keys, so the order of first appearance has to be kept apart; it
    // decides the KindID numbers and thereby the order in which the manifests are expected in the
    // listings.
    std::vector<std::string> kinds;
    std::map<std::string, nlohmann::json> lists;
    for (const Item& item : release) {
        if (!lists.contains(item.kind)) {
            kinds.push_back(item.kind);
            lists[item.kind] = nlohmann::json::array();
        }
        // The folder part keeps its final slash, so that LocalPath followed by FileName gives the
        // path again: "app/games/chess/main.lua" splits after 16 characters into
        // "app/games/chess/" and "main.lua". A path without a slash, such as "readme.txt", has an
        // empty LocalPath and is its own FileName.
        const std::size_t slash = item.path.rfind('/');
        const std::string localPath =
            slash == std::string::npos ? "" : item.path.substr(0, slash + 1);
        // The list of name and value pairs becomes one JSON object, appended to the kind's array.
        // Length is a number, the other values are strings.
        lists[item.kind].push_back({{"FileName", item.path.substr(localPath.size())},
                                    {"FileMD5", Md5Text(item.content)},
                                    {"Length", item.content.size()},
                                    {"LocalPath", localPath},
                                    {"URL", "default/upd/" + item.path}});
    }
    // The version file is built up line by line with CRLF ends; the entries are numbered from 1,
    // while `kinds` is indexed from 0.
    std::string index = "[VersionInfo]\r\n";
    for (std::size_t n = 1; n <= kinds.size(); ++n) {
        // Kept in a variable because the MD5 listed below must be that of exactly these bytes. A
        // digest of any other serialization would make the command print a warning, and the tests
        // that expect an empty error stream would fail.
        const std::string manifest = nlohmann::json{{"FileList", lists[kinds[n - 1]]}}.dump(1);
        tree.WriteFile(folder + L"/" + WideFromUtf8(kinds[n - 1]) + L".json", manifest);
        index += "KindID_" + std::to_string(n) + "=" + kinds[n - 1] + "\r\nMD5_" +
                 std::to_string(n) + "=" + Md5Text(manifest) + "\r\n";
    }
    // Count comes last because it is known once the kinds have been gathered; for the base release
    // the file ends in "Count=3".
    tree.WriteFile(folder + L"/LuaGameVersion.ini",
                   index + "Count=" + std::to_string(kinds.size()));
}

// A file as the listings give it; texts that do not apply are empty.
struct FileRow {
    // Numbers are held as text so that a length that does not apply (empty) stays distinct from
    // the length of an empty file ("0").
    std::string change, path, oldManifest, newManifest, oldLength, newLength, oldMd5, newMd5,
        downloadFiles, downloadBytes;
    // Compares all ten texts, which lets whole vectors of rows be compared in one EXPECT_EQ.
    bool operator==(const FileRow&) const = default;
};

// A manifest as the listings give it, also used for the total, whose name is empty. A file count
// is empty, not "0", for the release that does not have the manifest.
struct ManifestRow {
    std::string name, change, oldFiles, newFiles, downloadFiles, downloadBytes;
    bool operator==(const ManifestRow&) const = default;
};

// The common form of the three outputs. The order within the vectors counts, since they are
// compared element by element; the JSON and CSV results are read into this type, while the table
// is compared cell by cell with texts taken from it.
struct Listing {
    std::vector<FileRow> files;
    std::vector<ManifestRow> manifests;
    ManifestRow total;
};

// GoogleTest prints a value through its stream operator when an expectation fails; without this
// one and the next, a mismatch would show the rows as raw bytes.
std::ostream& operator<<(std::ostream& out, const FileRow& row) {
    return out << row.change << "|" << row.path << "|" << row.oldManifest << "|" << row.newManifest
               << "|" << row.oldLength << "|" << row.newLength << "|" << row.oldMd5 << "|"
               << row.newMd5 << "|" << row.downloadFiles << "|" << row.downloadBytes;
}

// Must stay in the same namespace as the row type, because GoogleTest finds it by
// argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const ManifestRow& row) {
    return out << row.name << "|" << row.change << "|" << row.oldFiles << "|" << row.newFiles << "|"
               << row.downloadFiles << "|" << row.downloadBytes;
}

// A case of the table: the new release made from the base one, the changes expected (by
// path) and the manifests' changes expected in their order, with the files downloaded.
struct DiffCase {
    // Shown by SCOPED_TRACE with a failure, as the only thing that tells which case of the loop
    // failed.
    const char* name;
    // Takes the base release by value, so a case can alter its copy without affecting the cases
    // after it.
    std::function<Release(Release)> change;
    // Pairs of change and path, in the order of the paths' bytes. Everything else about a file is
    // worked out from the releases by Expected; an empty list also means that the exit code must
    // be kExitSuccess.
    std::vector<std::pair<std::string, std::string>> files;
    // Triples of manifest name, change and number of files to download; the bytes are summed by
    // Expected.
    std::vector<std::tuple<std::string, std::string, int>> manifests;
};

// The paths are chosen to strain the formats: one holds non-ASCII characters and a space, one a
// comma that CSV has to quote, and config.ini is an empty file whose length must read "0" and not
// be left out. The kinds first appear as 0, chess, cards, with 3, 2 and 1 files, so removing the
// deck makes a whole kind disappear.
const Release kBase = {
    {"0", "readme.txt", "abc"},
    {"0", "说明 文件.txt", "x"},
    {"0", "config.ini", ""},
    {"chess", "app/games/chess/main.lua", "abc"},
    {"chess", "app/games/chess/rules, v2.txt", "rules"},
    {"cards", "app/games/cards/deck.txt", "deck"},
};

// Works on its own copy. A path that is not there leaves the release as it was, and a kind that
// loses its last item gets no manifest from WriteRelease.
Release Without(Release release, const std::string& path) {
    std::erase_if(release, [&](const Item& item) { return item.path == path; });
    return release;
}

// An item with the same path is replaced where it stands, kind included, which is how a case
// expresses a move; otherwise the item goes to the end. The place matters, as WriteRelease numbers
// the kinds by their first item.
Release With(Release release, Item item) {
    for (Item& existing : release) {
        if (existing.path == item.path) {
            existing = item;
            return release;
        }
    }
    release.push_back(std::move(item));
    return release;
}

// The expected orders follow from how With edits the release. In the moved case the first item
// becomes chess and the second cards, so kind 0 first appears at config.ini and the manifests run
// chess, cards, 0. The paths sort by bytes: "app/" before "readme.txt", and that before the
// Chinese name, whose UTF-8 bytes are above the ASCII range.
const DiffCase kCases[] = {
    {"identical",
     [](Release r) { return r; },
     {},
     {{"0.json", "unchanged", 0}, {"chess.json", "unchanged", 0}, {"cards.json", "unchanged", 0}}},
    {"added",
     [](Release r) {
         // Appended to an existing kind: chess goes from 2 files to 3, and the download is the 5
         // bytes of "hello".
         return With(r, {"chess", "app/games/chess/new.lua", "hello"});
     },
     {{"added", "app/games/chess/new.lua"}},
     {{"0.json", "unchanged", 0}, {"chess.json", "changed", 1}, {"cards.json", "unchanged", 0}}},
    {"removed",
     [](Release r) { return Without(r, "app/games/chess/rules, v2.txt"); },
     {{"removed", "app/games/chess/rules, v2.txt"}},
     {{"0.json", "unchanged", 0}, {"chess.json", "changed", 0}, {"cards.json", "unchanged", 0}}},
    {"changed in MD5, and in MD5 and length",
     [](Release r) {
         // "xyz" is as long as "abc", so only the MD5 can reveal that change; "abcd" differs in
         // length too. The download is 3 + 4 = 7 bytes in 2 files.
         return With(With(r, {"0", "readme.txt", "xyz"}),
                     {"chess", "app/games/chess/main.lua", "abcd"});
     },
     {{"changed", "app/games/chess/main.lua"}, {"changed", "readme.txt"}},
     {{"0.json", "changed", 1}, {"chess.json", "changed", 1}, {"cards.json", "unchanged", 0}}},
    {"moved between kinds, unchanged and changed",
     [](Release r) {
         // The first file keeps its bytes and so costs no download although it changes manifest;
         // the second goes from 1 byte to 2 and is downloaded as part of cards.json, the manifest
         // it is in now.
         return With(With(r, {"chess", "readme.txt", "abc"}), {"cards", "说明 文件.txt", "yy"});
     },
     {{"moved", "readme.txt"}, {"changed+moved", "说明 文件.txt"}},
     {{"chess.json", "changed", 0}, {"cards.json", "changed", 1}, {"0.json", "changed", 0}}},
    {"a new kind",
     [](Release r) {
         // No item of this kind exists yet, so it is appended and go.json becomes the last
         // manifest, with no old file count.
         return With(r, {"go", "app/games/go/board.txt", "19x19"});
     },
     {{"added", "app/games/go/board.txt"}},
     {{"0.json", "unchanged", 0},
      {"chess.json", "unchanged", 0},
      {"cards.json", "unchanged", 0},
      {"go.json", "added", 1}}},
    {"a kind that disappears",
     [](Release r) { return Without(r, "app/games/cards/deck.txt"); },
     {{"removed", "app/games/cards/deck.txt"}},
     {{"0.json", "unchanged", 0}, {"chess.json", "unchanged", 0}, {"cards.json", "removed", 0}}},
};

// Null when no item has the path, which stands for "not in this release". The pointer leads into
// `release` and holds only while that vector lives unmodified.
const Item* Find(const Release& release, const std::string& path) {
    const auto found = std::find_if(release.begin(), release.end(),
                                    [&](const Item& item) { return item.path == path; });
    return found == release.end() ? nullptr : &*found;
}

// What the listings must give for `c`, from the two releases.
Listing Expected(const DiffCase& c, const Release& before, const Release& after) {
    Listing listing;
    // Keyed by the manifest in the new release, since a file that is moved and changed is
    // downloaded from there.
    std::map<std::string, std::uint64_t> bytesByManifest;
    std::uint64_t downloadFiles = 0;
    std::uint64_t downloadBytes = 0;
    for (const auto& [change, path] : c.files) {
        const Item* old = Find(before, path);
        const Item* now = Find(after, path);
        // True for added, changed and changed+moved, the changes that bring new bytes. It also
        // guards the uses of `now` below: for a removed file `now` is null and must not be
        // followed.
        const bool downloaded = change != "removed" && change != "moved";
        FileRow row{change,
                    path,
                    old ? old->kind + ".json" : "",
                    now ? now->kind + ".json" : "",
                    old ? std::to_string(old->content.size()) : "",
                    now ? std::to_string(now->content.size()) : "",
                    old ? Md5Text(old->content) : "",
                    now ? Md5Text(now->content) : "",
                    downloaded ? "1" : "0",
                    downloaded ? std::to_string(now->content.size()) : "0"};
        if (downloaded) {
            bytesByManifest[row.newManifest] += now->content.size();
            ++downloadFiles;
            downloadBytes += now->content.size();
        }
        listing.files.push_back(row);
    }
    // Counts the items of a manifest and turns zero into an empty text: a kind without items has
    // no manifest, so its count does not apply. cards.json after its deck is removed gives "1"
    // before and "" after.
    const auto count = [](const Release& release, const std::string& name) {
        const auto n = std::count_if(release.begin(), release.end(),
                                     [&](const Item& item) { return item.kind + ".json" == name; });
        return n ? std::to_string(n) : std::string();
    };
    for (const auto& [name, change, files] : c.manifests) {
        // Looking up a manifest without downloads inserts a zero, so its bytes read "0" and not
        // empty.
        listing.manifests.push_back({name, change, count(before, name), count(after, name),
                                     std::to_string(files), std::to_string(bytesByManifest[name])});
    }
    // The totals count the items of the releases directly, so they do not depend on the manifests
    // that the case lists.
    listing.total = {"",
                     c.files.empty() ? "unchanged" : "changed",
                     std::to_string(before.size()),
                     std::to_string(after.size()),
                     std::to_string(downloadFiles),
                     std::to_string(downloadBytes)};
    return listing;
}

// The columns of a table block, cut where the header's column names begin.
std::vector<std::vector<std::string>> ReadTableBlock(const std::vector<std::string>& lines) {
    // The first column starts at 0; a further one starts at a character that follows two spaces,
    // so a single space may occur within a column name. In a header such as "change  old length"
    // the columns start at 0 and 8.
    std::vector<std::size_t> starts{0};
    const std::string& header = lines.at(0);
    for (std::size_t i = 2; i < header.size(); ++i) {
        if (header[i] != ' ' && header[i - 1] == ' ' && header[i - 2] == ' ') {
            starts.push_back(i);
        }
    }
    // The header is left out, so the first row returned is the first line of data.
    std::vector<std::vector<std::string>> rows;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        std::vector<std::string>& row = rows.emplace_back();
        for (std::size_t c = 0; c < starts.size(); ++c) {
            const std::size_t end = c + 1 < starts.size() ? starts[c + 1] : std::string::npos;
            // A line may end before a column begins, and substr throws for a position beyond the
            // end; the minimum turns that into an empty cell. The last column runs to the end of
            // the line. Positions are bytes, which holds for the cases because their non-ASCII
            // text is in the path, the last column.
            std::string cell = lines[l].substr(std::min(starts[c], lines[l].size()),
                                               end == std::string::npos ? end : end - starts[c]);
            // For a blank cell find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // cell is erased.
            cell.erase(cell.find_last_not_of(' ') + 1);
            // Numbers stand to the right of their columns.
            cell.erase(0, cell.find_first_not_of(' '));
            row.push_back(cell);
        }
    }
    return rows;
}

// Splits the text at its empty lines and hands the final block, the summing-up sentence, out
// through `last`; the result holds just the tables. A listing without changes gives one block, a
// listing with changes two.
std::vector<std::vector<std::string>> Blocks(const std::string& text,
                                             std::vector<std::string>* last) {
    // Starts with one open block, so that there is a back() to append to before the first empty
    // line and to take at the end, even for an empty text.
    std::vector<std::vector<std::string>> blocks(1);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            blocks.emplace_back();
        } else {
            blocks.back().push_back(line);
        }
    }
    *last = blocks.back();
    blocks.pop_back();
    return blocks;
}

// Gives a test its own temporary tree and the streams that stand in for standard output and
// standard error.
class DiffCommandTest : public testing::Test {
  protected:
    // Puts the program's name in front, as in a real argument list, and empties both streams
    // first, so that what a test reads afterwards comes from this run alone. Anything needed from
    // an earlier run has to be copied out before.
    int Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "tarnvel");
        m_output.str("");
        m_errors.str("");
        return RunCommandLine(arguments, m_output, m_errors, false);
    }

    // Compares the folders "old" and "new" of the tree. The encoding is passed explicitly, so the
    // result does not depend on the code page of the machine that runs the test.
    int Diff(const std::string& format, const std::string& encoding = "UTF-8") {
        return Run({"diff", Utf8FromWide(m_tree.Path(L"old")), Utf8FromWide(m_tree.Path(L"new")),
                    "--format", format, "--encoding", encoding});
    }

    TempTree m_tree;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

TEST_F(DiffCommandTest, ListsEveryChangeAndTheDownloadInEveryFormat) {
    for (const DiffCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Release after = c.change(kBase);
        // Removes what the previous case left, so that a manifest such as go.json does not linger
        // in a release that has no such kind.
        std::filesystem::remove_all(testing_support::FsPath(m_tree.Path(L"new")));
        WriteRelease(m_tree, L"old", kBase);
        WriteRelease(m_tree, L"new", after);
        const Listing expected = Expected(c, kBase, after);
        const int code = c.files.empty() ? kExitSuccess : kExitProblems;

        ASSERT_EQ(Diff("json"), code) << m_errors.str();
        EXPECT_EQ(m_errors.str(), "");
        const nlohmann::json json = nlohmann::json::parse(m_output.str());
        // Brings the JSON values to the texts of the expected rows: null becomes empty, a string
        // its bare content, and a number its digits. A null therefore does not match a "0".
        const auto text = [](const nlohmann::json& value) {
            return value.is_null()     ? std::string()
                   : value.is_string() ? value.get<std::string>()
                                       : value.dump();
        };
        Listing fromJson;
        for (const auto& f : json.at("files")) {
            fromJson.files.push_back({text(f.at("change")), text(f.at("path")),
                                      text(f.at("old_manifest")), text(f.at("new_manifest")),
                                      text(f.at("old_length")), text(f.at("new_length")),
                                      text(f.at("old_md5")), text(f.at("new_md5")),
                                      text(f.at("download_files")), text(f.at("download_bytes"))});
        }
        for (const auto& m : json.at("manifests")) {
            fromJson.manifests.push_back({text(m.at("name")), text(m.at("change")),
                                          text(m.at("old_files")), text(m.at("new_files")),
                                          text(m.at("download_files")),
                                          text(m.at("download_bytes"))});
        }
        const auto& t = json.at("total");
        fromJson.total = {"",
                          text(t.at("change")),
                          text(t.at("old_files")),
                          text(t.at("new_files")),
                          text(t.at("download_files")),
                          text(t.at("download_bytes"))};
        EXPECT_EQ(fromJson.files, expected.files) << m_output.str();
        EXPECT_EQ(fromJson.manifests, expected.manifests) << m_output.str();
        EXPECT_EQ(fromJson.total, expected.total) << m_output.str();
        // A file that is both changed and moved counts under both headings, so the counts can add
        // up to more than the number of files. The moved case has two files, yet gives 1 changed
        // and 2 moved.
        const auto tally = [&](const char* change) {
            return static_cast<int>(
                std::count_if(c.files.begin(), c.files.end(), [&](const auto& file) {
                    return file.first == change ||
                           (file.first == "changed+moved" &&
                            (std::string(change) == "changed" || std::string(change) == "moved"));
                }));
        };
        for (const char* change : {"added", "removed", "changed", "moved"}) {
            EXPECT_EQ(t.at(change), tally(change)) << change;
        }
        EXPECT_EQ(json.at("old"), Utf8FromWide(m_tree.Path(L"old")));
        EXPECT_EQ(json.at("new"), Utf8FromWide(m_tree.Path(L"new")));

        ASSERT_EQ(Diff("csv"), code) << m_errors.str();
        const auto records = ReadCsv(m_output.str());
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0], (std::vector<std::string>{
                                  "record", "change", "path", "old_manifest", "new_manifest",
                                  "old_length", "new_length", "old_md5", "new_md5", "old_files",
                                  "new_files", "download_files", "download_bytes"}));
        Listing fromCsv;
        for (std::size_t i = 1; i < records.size(); ++i) {
            const auto& r = records[i];
            ASSERT_EQ(r.size(), 13u);
            if (r[0] == "file") {
                // The two file counts do not apply to a file; joining them tests that both are
                // empty in one comparison.
                EXPECT_EQ(r[9] + r[10], "");
                fromCsv.files.push_back(
                    {r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[11], r[12]});
            } else {
                EXPECT_EQ(r[2] + r[5] + r[6] + r[7] + r[8], "");
                // The name is in the old or the new manifest column, as an added manifest has only
                // the new one and a removed manifest only the old. Both are empty for the total,
                // which gives the empty name that Expected uses.
                const ManifestRow row{r[3].empty() ? r[4] : r[3], r[1], r[9], r[10], r[11], r[12]};
                if (r[0] == "manifest") {
                    // A manifest is matched by its name, so when both columns are filled they must
                    // agree.
                    EXPECT_TRUE(r[3].empty() || r[4].empty() || r[3] == r[4]);
                    fromCsv.manifests.push_back(row);
                } else {
                    EXPECT_EQ(r[0], "total");
                    EXPECT_EQ(i, records.size() - 1);
                    fromCsv.total = row;
                }
            }
        }
        EXPECT_EQ(fromCsv.files, expected.files) << m_output.str();
        EXPECT_EQ(fromCsv.manifests, expected.manifests) << m_output.str();
        EXPECT_EQ(fromCsv.total, expected.total) << m_output.str();

        ASSERT_EQ(Diff("table"), code) << m_errors.str();
        std::vector<std::string> last;
        const auto blocks = Blocks(m_output.str(), &last);
        ASSERT_EQ(blocks.size(), c.files.empty() ? 1u : 2u) << m_output.str();
        if (!c.files.empty()) {
            // Tested apart from the contents, so that a misread header shows up as a wrong number
            // of columns.
            EXPECT_EQ(ReadTableBlock(blocks[0])[0].size(), 5u) << m_output.str();
            std::vector<std::vector<std::string>> want;
            for (const FileRow& row : expected.files) {
                // The manifest cell holds one name when the file is in a single release or stays
                // where it was, and "old -> new" when it moved, such as "0.json -> chess.json".
                want.push_back({row.change, row.oldLength, row.newLength,
                                row.oldManifest.empty() || row.newManifest.empty() ||
                                        row.oldManifest == row.newManifest
                                    ? (row.oldManifest.empty() ? row.newManifest : row.oldManifest)
                                    : row.oldManifest + " -> " + row.newManifest,
                                row.path});
            }
            EXPECT_EQ(ReadTableBlock(blocks[0]), want) << m_output.str();
        }
        std::vector<std::vector<std::string>> want;
        for (const ManifestRow& row : expected.manifests) {
            want.push_back({row.name, row.change, row.oldFiles, row.newFiles, row.downloadFiles,
                            row.downloadBytes});
        }
        // The total is the last line of the manifests' block, with "(total)" in place of a name.
        want.push_back({"(total)", expected.total.change, expected.total.oldFiles,
                        expected.total.newFiles, expected.total.downloadFiles,
                        expected.total.downloadBytes});
        EXPECT_EQ(ReadTableBlock(blocks.back()), want) << m_output.str();
        ASSERT_EQ(last.size(), 1u) << m_output.str();
        // For the moved case this reads "0 added, 0 removed, 1 changed, 2 moved: a client
        // downloads 1 files, 2 bytes".
        const std::string sentence =
            c.files.empty()
                ? "No differences: both releases list the same " + expected.total.newFiles +
                      " files in " + std::to_string(expected.manifests.size()) + " manifests"
                : std::to_string(tally("added")) + " added, " + std::to_string(tally("removed")) +
                      " removed, " + std::to_string(tally("changed")) + " changed, " +
                      std::to_string(tally("moved")) + " moved: a client downloads " +
                      expected.total.downloadFiles + " files, " + expected.total.downloadBytes +
                      " bytes";
        EXPECT_EQ(last[0], sentence);
    }
}

// Releases written by the writer in GBK, whose second bytes may be "\", read back with the
// same encoding.
// Lengths whose sum passes the largest 64-bit number: the sums say "too large" in every
// format instead of a number taken modulo 2^64.
TEST_F(DiffCommandTest, DownloadSumsPastTheLargestNumberAreTooLargeNotWrapped) {
    WriteRelease(m_tree, L"old", {{"0", "readme.txt", "abc"}});
    // Written by hand because WriteRelease takes Length from real content. The first length is
    // 2^64 - 1, which still fits in 64 bits; adding the 2 of the second file does not.
    const std::string manifest =
        "{\"FileList\":[\r\n"
        "{\"FileName\":\"a.pak\",\"FileMD5\":\"" +
        Md5Text("a") +
        "\",\"Length\":18446744073709551615,\"LocalPath\":\"\",\"URL\":\"d/u/a.pak\"}\r\n"
        ",{\"FileName\":\"b.pak\",\"FileMD5\":\"" +
        Md5Text("b") + "\",\"Length\":2,\"LocalPath\":\"\",\"URL\":\"d/u/b.pak\"}\r\n]}";
    m_tree.WriteFile(L"new/0.json", manifest);
    // The digest is that of the manifest above, so no warning is involved.
    m_tree.WriteFile(L"new/LuaGameVersion.ini",
                     "[VersionInfo]\r\nKindID_1=0\r\nMD5_1=" + Md5Text(manifest) + "\r\nCount=1");

    ASSERT_EQ(Diff("table"), kExitProblems) << m_errors.str();
    EXPECT_NE(m_output.str().find("2 added, 1 removed, 0 changed, 0 moved: a client downloads 2 "
                                  "files, more than 18446744073709551615 bytes (too large to add "
                                  "up)"),
              std::string::npos)
        << m_output.str();
    // Neither the true sum, 2^64 + 1, nor its remainder modulo 2^64, which is 1, may appear; the
    // second search looks for that 1 at the end of a line, where the bytes column stands.
    EXPECT_EQ(m_output.str().find("18446744073709551617"), std::string::npos);
    EXPECT_EQ(m_output.str().find(" 1\n"), std::string::npos) << m_output.str();

    ASSERT_EQ(Diff("json"), kExitProblems) << m_errors.str();
    const nlohmann::json json = nlohmann::json::parse(m_output.str());
    EXPECT_EQ(json["total"]["download_bytes"], "too large");
    EXPECT_EQ(json["manifests"][0]["download_bytes"], "too large");

    ASSERT_EQ(Diff("csv"), kExitProblems) << m_errors.str();
    // The seven empty fields are path, both manifests, both lengths and both digests; then come 1
    // old file, 2 new files and 2 downloads.
    EXPECT_NE(m_output.str().find("total,changed,,,,,,,,1,2,2,too large\r\n"), std::string::npos)
        << m_output.str();
}

TEST_F(DiffCommandTest, ReadsManifestsInTheEncodingGiven) {
    // The second GBK byte of 乗 is 0x5C, the code of the backslash. A reader that handled the
    // manifest's bytes before decoding them would see an escape in the JSON string or a folder
    // separator in the name.
    m_tree.WriteFile(L"v1/app/games/象棋/乗.lua", "abc");
    m_tree.WriteFile(L"v1/说明.txt", "x");
    m_tree.WriteFile(L"v2/app/games/象棋/乗.lua", "abcdef");
    m_tree.WriteFile(L"v2/说明.txt", "x");
    // The releases come from the `write` command here, so the test covers the agreement between
    // what it writes and what `diff` reads.
    for (const auto& [tree, out] : {std::pair{L"v1", L"old"}, std::pair{L"v2", L"new"}}) {
        ASSERT_EQ(Run({"write", Utf8FromWide(m_tree.Path(tree)), "-q", "--no-progress", "-o",
                       Utf8FromWide(m_tree.Path(out)), "--encoding", "GBK"}),
                  kExitSuccess)
            << m_errors.str();
    }
    ASSERT_EQ(Diff("json", "GBK"), kExitProblems) << m_errors.str();
    const nlohmann::json json = nlohmann::json::parse(m_output.str());
    // Only the file whose content grew may be listed; if either name were decoded differently, the
    // path or the number of files would be off.
    ASSERT_EQ(json.at("files").size(), 1u) << m_output.str();
    const auto& file = json.at("files")[0];
    EXPECT_EQ(file.at("change"), "changed");
    EXPECT_EQ(file.at("path"), "app/games/象棋/乗.lua");
    EXPECT_EQ(file.at("new_manifest"), "象棋.json");
    EXPECT_EQ(file.at("new_md5"), Md5Text("abcdef"));
    EXPECT_EQ(json.at("total").at("download_bytes"), 6);
    EXPECT_EQ(json.at("total").at("old_files"), 2);
}

// What keeps a release from being read, one per case, each named in one line on stderr.
TEST_F(DiffCommandTest, ReleaseThatCannotBeReadStopsTheComparisonNamingTheFile) {
    struct Case {
        const char* name;
        std::function<void(const TempTree&)> damage;
        // Texts the message holds: the file concerned and why.
        std::vector<std::string> message;
    };
    // The messages name the file by its full path, which depends on the temporary folder, so these
    // texts are made at run time.
    const std::string index = Utf8FromWide(m_tree.Path(L"new/LuaGameVersion.ini"));
    const std::string chess = Utf8FromWide(m_tree.Path(L"new/chess.json"));
    const Case cases[] = {
        {"no version file",
         [](const TempTree& t) {
             std::filesystem::remove(testing_support::FsPath(t.Path(L"new/LuaGameVersion.ini")));
         },
         {"cannot read " + index}},
        {"a version file without the section",
         [](const TempTree& t) { t.WriteFile(L"new/LuaGameVersion.ini", "Count=1\r\n"); },
         {index + " is not a version file", "[VersionInfo]"}},
        {"a NUL byte in the version file",
         [](const TempTree& t) {
             // The length is given explicitly because a string made from the pointer alone would
             // end at the NUL; the 1 taken off is the terminator of the literal.
             static constexpr char kNul[] = "[VersionInfo]\r\nKindID_1=0\r\nMD5_1=\0\r\nCount=1";
             t.WriteFile(L"new/LuaGameVersion.ini", std::string(kNul, sizeof kNul - 1));
         },
         {index + " is not a version file", "NUL byte"}},
        {"a listed manifest that is missing",
         [](const TempTree& t) {
             std::filesystem::remove(testing_support::FsPath(t.Path(L"new/chess.json")));
         },
         {index + " lists chess.json, which is missing"}},
        {"a manifest that is not one",
         [](const TempTree& t) { t.WriteFile(L"new/chess.json", "{\"FileList\":[{]}"); },
         {chess + " is not a manifest", "at byte"}},
        {"a path listed twice",
         [](const TempTree& t) {
             // The second entry has the same bytes as the first but is in another kind.
             // WriteRelease lists matching digests for both manifests, so the repeated path is the
             // only thing wrong.
             Release twice = kBase;
             twice.push_back({"chess", "readme.txt", "abc"});
             WriteRelease(t, L"new", twice);
         },
         {"the new release lists readme.txt twice, in 0.json and chess.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(testing_support::FsPath(m_tree.Path(L"new")));
        // Both releases are laid out whole before the damage, so a failure can come only from what
        // the case did to "new".
        WriteRelease(m_tree, L"old", kBase);
        WriteRelease(m_tree, L"new", kBase);
        c.damage(m_tree);
        for (const char* format : {"table", "json"}) {
            EXPECT_EQ(Diff(format), kExitFailure);
            EXPECT_EQ(m_output.str(), "");
            const std::string errors = m_errors.str();
            // One line exactly, even where the damaged manifest no longer has its listed MD5: the
            // digest warning must not be printed in addition to the error.
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
            EXPECT_EQ(errors.rfind("tarnvel: ", 0), 0u) << errors;
            for (const std::string& part : c.message) {
                EXPECT_NE(errors.find(part), std::string::npos) << part << "\n" << errors;
            }
        }
    }
    // Uses the "old" folder that the last case left, and neither a format nor an encoding, so the
    // defaults are in effect.
    EXPECT_EQ(Run({"diff", Utf8FromWide(m_tree.Path(L"old")), Utf8FromWide(m_tree.Path(L"gone"))}),
              kExitFailure);
    EXPECT_NE(m_errors.str().find("no such folder: " + Utf8FromWide(m_tree.Path(L"gone"))),
              std::string::npos)
        << m_errors.str();
}

TEST_F(DiffCommandTest, ManifestWhoseDigestIsNotTheListedOneIsAWarning) {
    WriteRelease(m_tree, L"old", kBase);
    // One real change, from "abc" to "abcd", so that the exit code and the list of files show that
    // the comparison still took place.
    WriteRelease(m_tree, L"new", With(kBase, {"chess", "app/games/chess/main.lua", "abcd"}));
    // Rewritten with other white space: the same elements, other bytes.
    const std::string chess = testing_support::ReadFileBytes(m_tree.Path(L"new/chess.json"));
    // The version file keeps the digest of the text without the final line break, so the two no
    // longer agree.
    m_tree.WriteFile(L"new/chess.json", chess + "\n");
    ASSERT_EQ(Diff("json"), kExitProblems) << m_errors.str();
    EXPECT_EQ(nlohmann::json::parse(m_output.str()).at("files").size(), 1u);
    // The whole error stream is compared, so the warning has to appear once and alone, with the
    // digest of the file as it now is on disk.
    EXPECT_EQ(m_errors.str(), "tarnvel: warning: " + Utf8FromWide(m_tree.Path(L"new")) +
                                  ": the MD5 of chess.json is " + Md5Text(chess + "\n") +
                                  ", not the one that LuaGameVersion.ini lists: the release is "
                                  "not as a write leaves it\n");
}

}  // namespace
