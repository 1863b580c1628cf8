/*
 * Builds digest cache tables from made-up records, writes them to bytes and reads them back,
 * checking that contents, order and lookups survive and that damaged or malformed bytes are
 * refused. Rows enter a table by Append, which insists on increasing keys, or by Add and
 * AddEntryOf, which take any order and are followed here by SortByKey before the table is searched
 * or written. The tests share a record generator, a field-by-field comparison and a five-row
 * sample table. The last tests cover the checksum, format errors and the making of keys from
 * paths.
 */
#include "catalog/digest_cache_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Derives the fields from `seed`, so a record mixed up with another shows in SameFile. The digest
// alone repeats every 256 seeds, but the lengths and times still tell such records apart.
CRememberedFile Remembered(std::uint64_t seed) {
    CRememberedFile file;
    file.m_stamp.m_identity = {seed * 7 + 1, seed * 13 + 2};
    file.m_stamp.m_nLength = seed * 1000;
    // Negative for every seed but 0 (seed 2 gives -198), so the sign has to survive writing and
    // reading.
    file.m_stamp.m_nWriteTime = -static_cast<std::int64_t>(seed) * 99;
    file.m_stamp.m_nChangeTime = static_cast<std::int64_t>(seed) << 40;
    for (int i = 0; i < 16; ++i) {
        file.m_digest[i] = static_cast<unsigned char>(seed * 31 + i);
    }
    file.m_nLength = seed * 1000;
    file.m_ftLastWrite = {static_cast<DWORD>(seed * 5), static_cast<DWORD>(seed * 3)};
    // The shift binds before the `|`: seed 3 gives 0x30002. From seed 65536 on, the cast drops the
    // high bits.
    file.m_dwVersionMS = static_cast<DWORD>(seed << 16 | 2);
    file.m_dwVersionLS = static_cast<DWORD>(seed);
    // Odd seeds have a version, even ones do not. The version numbers are set either way, and
    // SameFile compares them either way.
    file.m_bHasVersion = seed % 2 == 1;
    return file;
}

bool SameFile(const CRememberedFile& a, const CRememberedFile& b) {
    return a.m_stamp == b.m_stamp && std::equal(a.m_digest, a.m_digest + 16, b.m_digest) &&
           a.m_nLength == b.m_nLength &&
           a.m_ftLastWrite.dwLowDateTime == b.m_ftLastWrite.dwLowDateTime &&
           a.m_ftLastWrite.dwHighDateTime == b.m_ftLastWrite.dwHighDateTime &&
           a.m_dwVersionMS == b.m_dwVersionMS && a.m_dwVersionLS == b.m_dwVersionLS &&
           a.m_bHasVersion == b.m_bHasVersion;
}

CDigestCacheTable SampleTable() {
    CDigestCacheTable table;
    table.m_nRecordMoment = 0x123456789ABCDEF;
    // Listed in increasing byte order, as Append demands. The explicit length 4 keeps the zero
    // byte in the second key, where construction from a plain C string would stop before it.
    const std::vector<std::string> keys = {"", std::string("/a/\0x", 4), "/a/b", "/a/c",
                                           "/z\xE6\x96\x87"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Row i holds Remembered(i + 1), so the seeds are 1 to 5. An ASSERT cannot stand here,
        // because it returns without a value and this function returns a table.
        EXPECT_TRUE(table.Append(keys[i], Remembered(i + 1)));
    }
    return table;
}

TEST(DigestCacheTableTest, WhatIsWrittenReadsBackWhole) {
    const CDigestCacheTable table = SampleTable();
    CDigestCacheTable read;
    std::string error;
    ASSERT_TRUE(ReadDigestCache(WriteDigestCache(table), &read, &error)) << error;
    EXPECT_EQ(read.m_nRecordMoment, table.m_nRecordMoment);
    // Stops the test on a size mismatch, since the loop indexes both tables by the same positions.
    ASSERT_EQ(read.Size(), table.Size());
    for (std::size_t i = 0; i < table.Size(); ++i) {
        EXPECT_EQ(read.KeyAt(i), table.KeyAt(i));
        EXPECT_TRUE(SameFile(read.FileAt(i), table.FileAt(i))) << i;
        CRememberedFile found;
        ASSERT_TRUE(read.Find(table.KeyAt(i), &found));
        EXPECT_TRUE(SameFile(found, table.FileAt(i)));
    }
    CRememberedFile found;
    // "/a/bb" would sort between "/a/b" and "/a/c", and "/a" is only the beginning of stored keys:
    // a near neighbour or a prefix must not count as found.
    EXPECT_FALSE(read.Find("/a/bb", &found));
    EXPECT_FALSE(read.Find("/a", &found));
    // The empty string is a real key in the sample, so an empty table must report it as missing
    // rather than match it by default.
    EXPECT_FALSE(CDigestCacheTable().Find("", &found));
}

// A run that recalls every file rebuilds the table it read by copying each entry, in
// whatever order the files come and with a path met twice; sorted, it writes the bytes it
// was read from.
TEST(DigestCacheTableTest, EntriesCopiedFromATableReadBackWriteTheSameBytes) {
    const std::string bytes = WriteDigestCache(SampleTable());
    CDigestCacheTable read;
    std::string error;
    ASSERT_TRUE(ReadDigestCache(bytes, &read, &error)) << error;
    CDigestCacheTable rebuilt;
    // The moment is part of the written bytes, so without this copy the final comparison would
    // fail even with equal rows.
    rebuilt.m_nRecordMoment = read.m_nRecordMoment;
    // Covers all five rows, with row 3 twice. The six additions must shrink to five rows in
    // SortByKey for the bytes to match.
    for (const std::size_t index : {3u, 0u, 4u, 1u, 3u, 2u}) {
        rebuilt.AddEntryOf(read, index);
    }
    rebuilt.SortByKey();
    EXPECT_EQ(WriteDigestCache(rebuilt), bytes);
}

// A run remembers entries it recalled, which share the bytes read, beside entries it
// measured, which it adds; of one key the last remembered is kept, whichever bytes hold it.
// Entries of another file's bytes are copied.
TEST(DigestCacheTableTest, SharedAndAddedEntriesOfOneKeyKeepTheLast) {
    const CDigestCacheTable sample = SampleTable();
    CDigestCacheTable otherSample;
    ASSERT_TRUE(otherSample.Append("/m", Remembered(50)));
    ASSERT_TRUE(otherSample.Append("/zz", Remembered(60)));
    CDigestCacheTable read;
    CDigestCacheTable other;
    std::string error;
    ASSERT_TRUE(ReadDigestCache(WriteDigestCache(sample), &read, &error)) << error;
    ASSERT_TRUE(ReadDigestCache(WriteDigestCache(otherSample), &other, &error)) << error;
    CDigestCacheTable table;
    // Row 2 is "/a/b": the shared entry comes first and the measured one second, so Remembered(20)
    // must win. Row 3, "/a/c", is added the other way round, so the shared entry must win over
    // Remembered(30).
    table.AddEntryOf(read, 2);
    table.Add(read.KeyAt(2), Remembered(20));
    table.Add(read.KeyAt(3), Remembered(30));
    table.AddEntryOf(read, 3);
    // Row 1 of `other` is "/zz" with Remembered(60); its "/m" is not taken over and must not
    // appear in the result.
    table.AddEntryOf(other, 1);
    table.AddEntryOf(read, 0);
    table.SortByKey();
    // Six additions over four distinct keys leave four rows. The views point into `sample`, which
    // outlives them.
    const std::vector<std::string_view> keys = {sample.KeyAt(0), sample.KeyAt(2), sample.KeyAt(3),
                                                "/zz"};
    const std::vector<CRememberedFile> files = {sample.FileAt(0), Remembered(20), sample.FileAt(3),
                                                Remembered(60)};
    ASSERT_EQ(table.Size(), keys.size());
    for (std::size_t i = 0; i < table.Size(); ++i) {
        EXPECT_EQ(table.KeyAt(i), keys[i]);
        EXPECT_TRUE(SameFile(table.FileAt(i), files[i])) << i;
    }
    CDigestCacheTable written;
    ASSERT_TRUE(ReadDigestCache(WriteDigestCache(table), &written, &error)) << error;
    EXPECT_EQ(written.Size(), keys.size());
}

// Append refuses both an equal and a smaller key and leaves the table as it was, unlike Add, which
// accepts repeats and leaves them to SortByKey.
TEST(DigestCacheTableTest, KeysMustComeInIncreasingOrder) {
    CDigestCacheTable table;
    EXPECT_TRUE(table.Append("b", Remembered(1)));
    EXPECT_FALSE(table.Append("b", Remembered(2)));
    EXPECT_FALSE(table.Append("a", Remembered(3)));
    EXPECT_EQ(table.Size(), 1u);
}

// Rows added in any order come out sorted, the last added of each key kept; written in
// runs, a table of several runs reads back whole, its checksum carried from run to run.
TEST(DigestCacheTableTest, RowsAddedInAnyOrderAreSortedAndWrittenInRuns) {
    CDigestCacheTable table;
    table.m_nRecordMoment = 42;
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) {
        // 7919 shares no factor with 20000, so the numbers run through 0 to 19999 once each in
        // scattered order: 0, 7919, 15838, 3757 and so on. The 80 filler characters make the table
        // large enough to be written in several runs.
        keys.push_back("/tree/" + std::string(80, 'k') + std::to_string((i * 7919) % 20000));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        table.Add(keys[i], Remembered(i));
    }
    // Three of the keys again, later: these rows are the ones kept.
    for (const std::size_t again : {0u, 5u, 19999u}) {
        table.Add(keys[again], Remembered(100000 + again));
    }
    table.SortByKey();
    ASSERT_EQ(table.Size(), keys.size());
    for (std::size_t i = 1; i < table.Size(); ++i) {
        // Strictly less, so this proves both the order and that no key is left twice. The order is
        // that of text: the key ending in 10 comes before the one ending in 2.
        EXPECT_LT(table.KeyAt(i - 1), table.KeyAt(i));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const bool again = i == 0 || i == 5 || i == 19999;
        CRememberedFile found;
        ASSERT_TRUE(table.Find(keys[i], &found)) << i;
        // Row 5, for example, must hold Remembered(100005) and no longer Remembered(5).
        EXPECT_TRUE(SameFile(found, Remembered(again ? 100000 + i : i))) << i;
    }

    std::vector<std::string> runs;
    WriteDigestCache(table, [&](std::string_view run) { runs.emplace_back(run); });
    // With a single run, nothing would be carried from one run to the next and the checks below
    // would prove little.
    ASSERT_GE(runs.size(), 2u);
    std::string bytes;
    for (const std::string& run : runs) {
        bytes += run;
    }
    EXPECT_EQ(bytes, WriteDigestCache(table));
    CDigestCacheTable read;
    std::string error;
    ASSERT_TRUE(ReadDigestCache(bytes, &read, &error)) << error;
    ASSERT_EQ(read.Size(), table.Size());
    for (std::size_t i = 0; i < table.Size(); ++i) {
        EXPECT_EQ(read.KeyAt(i), table.KeyAt(i));
        EXPECT_TRUE(SameFile(read.FileAt(i), table.FileAt(i))) << i;
    }
}

// Fed in runs of any lengths, the checksum is that of the bytes fed at once; bytes that
// differ only in zero bytes at their end, which complete the last word, still differ.
TEST(DigestCacheTableTest, TheChecksumDoesNotDependOnHowTheBytesAreSplit) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes.push_back(static_cast<char>(i * 37 + 11));
    }
    CDigestCacheChecksum whole;
    whole.Add(bytes);
    // Lengths on and around the 8-byte word and the 32 bytes that four lanes take in one round, so
    // pieces end inside words and inside rounds. The last piece is whatever remains: with 299, a
    // single byte.
    for (const std::size_t run : {1u, 7u, 8u, 31u, 32u, 33u, 45u, 100u, 299u}) {
        CDigestCacheChecksum split;
        for (std::size_t at = 0; at < bytes.size(); at += run) {
            split.Add(std::string_view(bytes).substr(at, run));
        }
        EXPECT_EQ(split.Value(), whole.Value()) << run;
    }
    CDigestCacheChecksum padded;
    // 300 bytes are 37 words and 4 bytes more. Three zero bytes still fit in that last,
    // zero-filled word, so the words are identical and only the length worked into the checksum
    // tells the two apart.
    padded.Add(bytes + std::string(3, '\0'));
    EXPECT_NE(padded.Value(), whole.Value());
}

TEST(DigestCacheTableTest, EveryTruncationAndEveryFlippedByteIsRefused) {
    const std::string bytes = WriteDigestCache(SampleTable());
    CDigestCacheTable read;
    std::string error;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(ReadDigestCache(bytes.substr(0, length), &read, &error)) << length;
        EXPECT_EQ(read.Size(), 0u);
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with the position.
        EXPECT_EQ(error.rfind("at byte ", 0), 0u) << error;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // Flipping one bit changes the byte whatever its value, so no round of the loop tests
        // undamaged bytes.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        EXPECT_FALSE(ReadDigestCache(damaged, &read, &error)) << at;
        EXPECT_EQ(read.Size(), 0u);
    }
    EXPECT_FALSE(ReadDigestCache(bytes + "x", &read, &error));
}

// Bytes with a valid checksum over contents that break a rule: each is refused, and says
// why.
TEST(DigestCacheTableTest, ContentsThatBreakTheFormatAreRefusedWithTheirReason) {
    // `body` with the checksum that the format states appended, worked out word by word.
    const auto sealed = [](std::string body) {
        // Four lanes start from different values and take the words in turn: words 0, 4, 8 go to
        // lane 0, words 1, 5, 9 to lane 1.
        std::uint64_t lanes[4];
        for (std::uint64_t lane = 0; lane < 4; ++lane) {
            lanes[lane] = CDigestCacheChecksum::kFirst + lane;
        }
        for (std::size_t word = 0; 8 * word < body.size(); ++word) {
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < 8 && 8 * word + i < body.size(); ++i) {
                // The lowest byte comes first: bytes 01 02 give 0x0201. Missing bytes of the last
                // word stay zero. The cast to unsigned char keeps a byte such as 0xFF from being
                // sign-extended over the higher bytes.
                value |= std::uint64_t{static_cast<unsigned char>(body[8 * word + i])} << (8 * i);
            }
            lanes[word % 4] = CDigestCacheChecksum::Step(lanes[word % 4], value);
        }
        // Lanes 1 to 3 are folded into lane 0 in that order, then the length of the body; another
        // order would give another checksum.
        std::uint64_t hash = lanes[0];
        for (int lane = 1; lane < 4; ++lane) {
            hash = CDigestCacheChecksum::Step(hash, lanes[lane]);
        }
        hash = CDigestCacheChecksum::Step(hash, body.size());
        for (int i = 0; i < 8; ++i) {
            body.push_back(static_cast<char>(hash >> (8 * i)));
        }
        return body;
    };
    const std::string good = WriteDigestCache(SampleTable());
    // Drops the 8 checksum bytes at the end, so that `sealed` can append one that fits the altered
    // body.
    const std::string body = good.substr(0, good.size() - 8);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string otherFormat = body;
    // The format number starts at byte 8, right after the eight-byte name that the first case
    // replaces.
    otherFormat[8] = 1;
    // Kept in a variable of its own because the cases hold only a pointer to its characters.
    const std::string formatReason = "format 1, not " + std::to_string(kDigestCacheFormat);
    std::string otherScale = body;
    otherScale[12] = static_cast<char>(otherScale[12] + 1);
    std::string tooMany = body;
    // Byte 24 belongs to the number of entries; with 0xFF there, the header claims more than the
    // remaining bytes can hold.
    tooMany[24] = static_cast<char>(0xFF);
    std::string badFlags = body;
    badFlags[badFlags.size() - 1] = 2;
    // "/a/c" made "/a/a", which comes before the "/a/b" ahead of it.
    std::string outOfOrder = body;
    // The key is found by searching, so this does not depend on where the keys lie in the bytes;
    // offset 3 is its "c".
    outOfOrder[outOfOrder.find("/a/c") + 3] = 'a';
    const std::vector<Case> cases = {
        {"not a cache", sealed("TNVDCACX" + body.substr(8)), "not a digest cache"},
        {"another format", sealed(otherFormat), formatReason.c_str()},
        // A file of another format is named for it, whatever its checksum reckoned.
        {"another format, reckoned otherwise", otherFormat + std::string(8, 'c'),
         formatReason.c_str()},
        {"another platform", sealed(otherScale), "another platform"},
        {"more entries than bytes", sealed(tooMany), "more entries"},
        {"unknown flags", sealed(badFlags), "unknown flags"},
        {"bytes after the entries", sealed(body + "x"), "bytes after the last entry"},
        {"keys out of order", sealed(outOfOrder), "keys out of order"},
        {"text", "[cache]\nnot=binary\n", "ends before its header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDigestCacheTable read;
        std::string error;
        EXPECT_FALSE(ReadDigestCache(c.bytes, &read, &error));
        // Looks for the reason anywhere in the message, which may say more, and so shows that the
        // intended rule refused the bytes.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(read.Size(), 0u);
    }
}

TEST(DigestCacheTableTest, EveryPathHasItsOwnKey) {
    // Pairs that a careless conversion could merge: letters differing in case, values on both
    // sides of where UTF-8 grows by a byte (0x7F and 0x80, 0x7FF and 0x800), and surrogates
    // standing alone, which are no valid characters yet still need keys of their own.
    const std::vector<std::wstring> paths = {
        L"",
        L"a",
        L"A",
        L"a/b",
        L"ab",
        std::wstring(1, wchar_t(0x7F)),
        std::wstring(1, wchar_t(0x80)),
        std::wstring(1, wchar_t(0x7FF)),
        std::wstring(1, wchar_t(0x800)),
        std::wstring(1, wchar_t(0xD800)),
        std::wstring(1, wchar_t(0xDC80)),
        std::wstring(1, wchar_t(0xFFFF)),
        std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)},
    };
    std::vector<std::string> keys;
    for (const std::wstring& path : paths) {
        keys.push_back(DigestCacheKey(path));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Starting after i compares each pair once: 78 pairs for the 13 paths.
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;
        }
    }
    // Ordinary text becomes UTF-8: 0x6587 splits into the bit groups 0110, 010110 and 000111,
    // which give E6, 96 and 87.
    EXPECT_EQ(DigestCacheKey(L"/a\u6587"), "/a\xE6\x96\x87");
}

}  // namespace
