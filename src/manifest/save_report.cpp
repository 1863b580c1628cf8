#include "manifest/save_report.h"

#include "framework/system_error.h"

namespace {

// " (N files are in no manifest)" when the failure leaves entries out.
std::wstring LeftOutEnglish(std::size_t entries) {
    if (entries == 0) {
        return {};
    }
    return L"; " + std::to_wstring(entries) + (entries == 1 ? L" file is" : L" files are") +
           L" in no manifest";
}

std::wstring LeftOutChinese(std::size_t entries) {
    if (entries == 0) {
        return {};
    }
    return L"（" + std::to_wstring(entries) + L" 个文件未列入任何清单）";
}

}  // namespace

std::wstring CSaveReport::Failure::GetEnglishText() const {
    std::wstring text = strFileName + L": not written: ";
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
        case cannotWrite:
            text += GetSystemErrorText(dwOsError);
            break;
    }
    return text + LeftOutEnglish(nEntries);
}

std::wstring CSaveReport::Failure::GetChineseText() const {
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
        case cannotWrite:
            text += GetSystemErrorText(dwOsError);
            break;
    }
    return text + LeftOutChinese(nEntries);
}

std::wstring CSaveReport::GetChineseMessage() const {
    std::wstring message = !m_bSaved            ? L"保存失败，原有文件未改动："
                           : m_failures.empty() ? L"保存成功，但有临时文件未删除："
                                                : L"部分文件未保存：";
    for (const Failure& failure : m_failures) {
        message += L"\r\n" + failure.GetChineseText();
    }
    for (const std::wstring& leftover : m_leftoverFiles) {
        message += L"\r\n无法删除临时文件 " + leftover;
    }
    return message;
}
