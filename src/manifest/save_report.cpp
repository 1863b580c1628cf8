/*
 * Turns the outcome of a save into text for people, in English and Chinese. Each failure and each
 * repair words itself in either language, and GetChineseMessage joins the Chinese texts below a
 * heading. A refusal decides that message alone; otherwise the heading follows from the result
 * flags and the list of failures. The code here only reads the report, so whatever fills it must
 * have finished first.
 */
#include "manifest/save_report.h"

#include "framework/system_error.h"

namespace {

// " (N files are in no manifest)" when the failure leaves entries out.
std::wstring LeftOutEnglish(std::size_t entries) {
    // Zero gives an empty text, so the callers can append the result without a check of their own.
    if (entries == 0) {
        return {};
    }
    // One entry gives "; 1 file is in no manifest", three give "; 3 files are in no manifest".
    return L"; " + std::to_wstring(entries) + (entries == 1 ? L" file is" : L" files are") +
           L" in no manifest";
}

// Chinese needs no singular form, so one wording serves every count above zero.
std::wstring LeftOutChinese(std::size_t entries) {
    if (entries == 0) {
        return {};
    }
    return L"（" + std::to_wstring(entries) + L" 个文件未列入任何清单）";
}

}  // namespace

std::wstring CSaveReport::Failure::GetEnglishText() const {
    // The wording is split over two switches. Reasons that concern the folder or an earlier save
    // return a whole sentence here; the others go on to share the "not written" opening and the
    // count of entries left out.
    switch (reason) {
        case folderBusy:
            return strFileName + L": another save into this folder still held the lock after " +
                   std::to_wstring(nSeconds) + L" s; nothing was written";
        case cannotLock:
            return strFileName + L": cannot lock the folder: " + GetSystemErrorText(dwOsError);
        case nameInTheWay:
            return strFileName +
                   L": the name is taken by something other than a regular file (a link, a "
                   L"folder or a special file); remove it when no save into the folder runs";
        case cannotRepair:
            return strFileName + L": cannot complete an interrupted earlier save: " +
                   GetSystemErrorText(dwOsError);
        case previousUnreadable:
            return strFileName +
                   L": nothing was written: the manifests that the previous one lists cannot "
                   L"be told: " +
                   strDetail;
        default:
            break;
    }
    std::wstring text = strFileName + L": not written: ";
    // Only reasons that the first switch passed on arrive here. One without a case of its own is
    // described by its system error, so dwOsError has to be set for it.
    switch (reason) {
        case kindNameTaken:
            text += L"its kind would overwrite " + strOtherFileName;
            break;
        case kindNotRepresentable:
            text += L"its kind's name cannot be written exactly in " + strCodePage +
                    L" and the version file";
            break;
        case kindNameReserved:
            text += L"its kind's name is one that Windows reserves for a device";
            break;
        default:
            text += GetSystemErrorText(dwOsError);
            break;
    }
    // The count is added only on this path; the sentences returned above say nothing of entries
    // left out.
    return text + LeftOutEnglish(nEntries);
}

// Splits the reasons as the English text does. A new reason needs a case in both functions, or it
// is worded as a system error in the one that lacks it.
std::wstring CSaveReport::Failure::GetChineseText() const {
    switch (reason) {
        case folderBusy:
            return strFileName + L"：另一个保存在 " + std::to_wstring(nSeconds) +
                   L" 秒后仍占用此文件夹，未写入任何文件";
        case cannotLock:
            return strFileName + L"：无法锁定文件夹：" + GetSystemErrorText(dwOsError);
        case nameInTheWay:
            return strFileName +
                   L"：此名称被非普通文件（链接、文件夹或特殊文件）占用，请在没有保存进行时删除它";
        case cannotRepair:
            return strFileName + L"：无法完成先前中断的保存：" + GetSystemErrorText(dwOsError);
        case previousUnreadable:
            return strFileName + L"：无法读取原有版本文件，未写入任何文件：" + strDetail;
        default:
            break;
    }
    std::wstring text = strFileName + L" 未保存：";
    switch (reason) {
        case kindNameTaken:
            text += L"该类别的清单会覆盖 " + strOtherFileName;
            break;
        case kindNotRepresentable:
            text += L"类别名称无法用 " + strCodePage + L" 编码准确写入";
            break;
        case kindNameReserved:
            text += L"类别名称是 Windows 保留的设备名";
            break;
        default:
            text += GetSystemErrorText(dwOsError);
            break;
    }
    return text + LeftOutChinese(nEntries);
}

std::wstring CSaveReport::Repair::GetEnglishText() const {
    // The count can be 0, for example when a save was killed after its last rename: completing it
    // then reads "0 files put in place".
    const std::wstring files = std::to_wstring(nFiles) + (nFiles == 1 ? L" file" : L" files");
    switch (kind) {
        case completed:
            return L"completed an interrupted earlier save (run " + strRunId + L"): " + files +
                   L" put in place";
        case undone:
            return L"undid an interrupted earlier save (run " + strRunId + L"): " + files +
                   L" removed; the manifests before it stay";
        case unreadableJournal:
            return L"removed the unreadable journal of an interrupted earlier save";
        // This serves the leftovers kind, which names no run because its files may come from
        // several.
        default:
            return L"removed " + files + L" left by interrupted earlier saves";
    }
}

// The kinds are handled as in GetEnglishText, so a kind added to one needs its wording in the
// other.
std::wstring CSaveReport::Repair::GetChineseText() const {
    const std::wstring files = std::to_wstring(nFiles) + L" 个文件";
    switch (kind) {
        case completed:
            return L"已完成先前中断的保存（" + strRunId + L"）：放置了 " + files;
        case undone:
            return L"已撤销先前中断的保存（" + strRunId + L"）：删除了 " + files;
        case unreadableJournal:
            return L"已删除先前中断的保存留下的无法读取的日志";
        default:
            return L"已删除先前中断的保存留下的 " + files;
    }
}

namespace {

// The first CSaveReport::kMessagePaths of `paths`, a line each, and "……" when there are more.
std::wstring FirstPaths(const std::vector<std::wstring>& paths) {
    std::wstring lines;
    for (std::size_t i = 0; i < paths.size() && i < CSaveReport::kMessagePaths; ++i) {
        // The line break stands before each path, so the first path starts below the caller's
        // heading and an empty list adds nothing.
        lines += L"\r\n" + paths[i];
    }
    // A list of exactly kMessagePaths entries is shown whole, without the mark for more.
    if (paths.size() > CSaveReport::kMessagePaths) {
        lines += L"\r\n……";
    }
    return lines;
}

}  // namespace

std::wstring CSaveReport::GetChineseMessage() const {
    const std::wstring refused = L"保存被拒绝，原有文件未改动：";
    // A refusal makes up the whole message: the repairs, failures and leftover files are added
    // only when none of these cases returns.
    switch (m_refusal) {
        case emptyRelease:
            return refused + L"列表为空，而当前目录中的版本列有文件。";
        case notRepresentable: {
            std::wstring message = refused;
            // The URL prefix and the file names can both be at fault, so either part or both may
            // follow the opening.
            if (m_bUrlPrefixReplaced) {
                message += L"网址 " + m_strUrlPrefix + L" 含有 " + m_strCodePage +
                           L" 编码无法表示的字符，玩家无法下载任何文件。";
            }
            if (!m_replacedTexts.empty()) {
                // The number is that of all the texts, although FirstPaths may list fewer.
                message += L"共 " + std::to_wstring(m_replacedTexts.size()) +
                           L" 个文件的名称或目录含有 " + m_strCodePage +
                           L" 编码无法表示的字符，玩家无法下载：" + FirstPaths(m_replacedTexts);
            }
            return message;
        }
        case samePath:
            return refused + L"共 " + std::to_wstring(m_sharedPaths.size()) +
                   L" 个路径同时出现在多个添加的目录中，它们的网址相同，玩家只能下载其中一个：" +
                   FirstPaths(m_sharedPaths);
        default:
            break;
    }
    // The order of the tests matters. An unfinished save comes first, because the next headings
    // would say that the previous files are unchanged or that the save succeeded. A saved report
    // is then told apart by its failures: none means that only temporary files remain to be
    // mentioned, while some mean that part of the files were not saved.
    std::wstring message = m_bUnfinished
                               ? L"保存失败，且无法恢复原有文件；下次保存时将完成本次保存："
                           : !m_bSaved          ? L"保存失败，原有文件未改动："
                           : m_failures.empty() ? L"保存成功，但有临时文件未删除："
                                                : L"部分文件未保存：";
    // Repairs come first, as they are made before the save writes anything of its own.
    for (const Repair& repair : m_repairs) {
        message += L"\r\n" + repair.GetChineseText();
    }
    for (const Failure& failure : m_failures) {
        message += L"\r\n" + failure.GetChineseText();
    }
    for (const std::wstring& leftover : m_leftoverFiles) {
        message += L"\r\n无法删除临时文件 " + leftover;
    }
    return message;
}
