/*
 * Pins the wording of the report's texts, since operators read them as they are. Failures are
 * built by one helper and compared in both languages; the window's message is then followed
 * through one report as its fields change.
 */
#include "manifest/save_report.h"

#include <gtest/gtest.h>

namespace {

// Fills the detail fields whatever the reason, so a text that took up a detail of another reason
// would differ from the expected one.
CSaveReport::Failure MakeFailure(const wchar_t* file, CSaveReport::Reason reason,
                                 std::size_t entries) {
    CSaveReport::Failure failure;
    failure.strFileName = file;
    failure.reason = reason;
    failure.nEntries = entries;
    failure.strOtherFileName = L"0.json";
    failure.strCodePage = L"CP1252";
    failure.dwOsError = ERROR_ACCESS_DENIED;
    return failure;
}

TEST(SaveReportTest, EachFailureReadsAsOneLineInEitherLanguage) {
    // The counts 2 and 1 cover both the plural and the singular ending in English.
    const struct {
        CSaveReport::Failure failure;
        const wchar_t* english;
        const wchar_t* chinese;
    } kCases[] = {
        {MakeFailure(L"0.json", CSaveReport::kindNameTaken, 2),
         L"0.json: not written: its kind would overwrite 0.json; 2 files are in no manifest",
         L"0.json 未保存：该类别的清单会覆盖 0.json（2 个文件未列入任何清单）"},
        {MakeFailure(L"象棋.json", CSaveReport::kindNotRepresentable, 1),
         L"象棋.json: not written: its kind's name cannot be written exactly in CP1252 and the "
         L"version file; 1 file is in no manifest",
         L"象棋.json 未保存：类别名称无法用 CP1252 编码准确写入（1 个文件未列入任何清单）"},
        {MakeFailure(L"CON.json", CSaveReport::kindNameReserved, 1),
         L"CON.json: not written: its kind's name is one that Windows reserves for a device; 1 "
         L"file is in no manifest",
         L"CON.json 未保存：类别名称是 Windows 保留的设备名（1 个文件未列入任何清单）"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.failure.GetEnglishText(), c.english);
        EXPECT_EQ(c.failure.GetChineseText(), c.chinese);
    }
    const CSaveReport::Failure write = MakeFailure(L"chess.json", CSaveReport::cannotWrite, 0);
    // The system's own words vary, so just the start is compared. "chess.json: not written: " has
    // 25 characters and zero entries add no ending, so a longer text proves that the system's
    // words follow. They must not bring a line break, or the failure would take two lines.
    EXPECT_TRUE(write.GetEnglishText().starts_with(L"chess.json: not written: "));
    EXPECT_GT(write.GetEnglishText().size(), 25u);
    EXPECT_EQ(write.GetEnglishText().find(L'\n'), std::wstring::npos);
}

TEST(SaveReportTest, MessageSaysWhetherAnythingWasSaved) {
    CSaveReport report;
    report.m_failures.push_back(MakeFailure(L"0.json", CSaveReport::kindNameTaken, 2));
    EXPECT_TRUE(
        report.GetChineseMessage().starts_with(L"保存失败，原有文件未改动：\r\n0.json 未保存"));
    // The failure stays in the report, so the first line changes from nothing saved to partly
    // saved.
    report.m_bSaved = true;
    EXPECT_TRUE(report.GetChineseMessage().starts_with(L"部分文件未保存：\r\n0.json 未保存"));
    report.m_failures.clear();
    report.m_leftoverFiles.push_back(L"/out/0.json.tarnvel-old");
    // Compared whole, which also shows that no line break follows the last entry.
    EXPECT_EQ(report.GetChineseMessage(),
              L"保存成功，但有临时文件未删除：\r\n无法删除临时文件 /out/0.json.tarnvel-old");
}

}  // namespace
