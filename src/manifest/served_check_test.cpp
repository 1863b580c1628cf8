#include "manifest/served_check.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "framework/code_page.h"
#include "framework/text.h"
#include "manifest/manifest_encoding.h"
#include "testing/nginx_server.h"
#include "testing/served_tree.h"

namespace {

using testing_support::NginxServer;
using testing_support::ServedTree;

// Each file chosen to be fetched in full or checked by its length: a changed file of the
// same length differs only when fetched in full, a shorter one in both cases, and only the
// files fetched in full send their bodies.
TEST(ServedCheckTest, EachFileIsCheckedInFullOrByLengthAsChosen) {
    NginxServer server;
    ASSERT_TRUE(server.Running());
    ServedTree tree(server.Root());
    const std::string url = server.Url() + "/" + tree.Name();
    tree.WriteManifests(url);
    tree.WriteFile("upd/readme.txt", "abd");
    tree.WriteFile("upd/app/games/chess/main.lua", "abd");
    tree.WriteFile("upd/app/games/cards/rules.txt", "two");

    // The tree's names are ASCII, alike in every encoding.
    const CManifestEncoding encoding{CCodePage()};
    CHttpClient client{CHttpOptions()};
    CServedRelease release;
    std::string error;
    ASSERT_TRUE(ReadServedRelease(client, url, encoding, &release, &error)) << error;
    CServedCheck check;
    CheckServedDocuments(release, encoding, std::nullopt, &check);
    EXPECT_TRUE(check.m_documents.empty());
    ASSERT_EQ(check.m_files.size(), 4u);
    EXPECT_EQ(check.m_nManifests, 3u);

    const std::set<std::string> inFull = {"readme.txt", "app/games/cards/rules.txt"};
    for (CServedFile& file : check.m_files) {
        file.bInFull = inFull.contains(file.element.strLocalPath + file.element.strFileName);
    }
    CServedFetchOptions options;
    options.nJobs = 2;
    std::size_t lastFiles = 0;
    int lasts = 0;
    options.progress = [&](std::size_t files, std::uint64_t, bool last) {
        if (last) {
            lastFiles = files;
            ++lasts;
        }
    };
    // Only the bodies of readme.txt and rules.txt come: 3 bytes each.
    EXPECT_EQ(FetchServedFiles(&check, options), 6u);
    EXPECT_EQ(lasts, 1);
    EXPECT_EQ(lastFiles, 4u);

    std::map<std::string, CServedDifference> byPath;
    for (const CServedFile& file : check.m_files) {
        EXPECT_EQ(file.difference.m_strUrl, file.strUrl);
        byPath[file.element.strLocalPath + file.element.strFileName] = file.difference;
    }
    EXPECT_EQ(byPath["readme.txt"].m_kind, CServedDifference::md5Differs);
    EXPECT_EQ(byPath["app/games/chess/main.lua"].m_kind, CServedDifference::none);
    EXPECT_EQ(byPath["app/games/chess/empty.dat"].m_kind, CServedDifference::none);
    EXPECT_EQ(byPath["app/games/cards/rules.txt"].m_kind, CServedDifference::lengthDiffers);
    EXPECT_EQ(byPath["app/games/cards/rules.txt"].m_nLength, 3u);
    EXPECT_EQ(CountDifferences(check), 2u);

    // By length alone, the same-length change passes and the shorter file still differs.
    for (CServedFile& file : check.m_files) {
        file.bInFull = false;
    }
    EXPECT_EQ(FetchServedFiles(&check, {}), 0u);
    EXPECT_EQ(CountDifferences(check), 1u);
}

}  // namespace
