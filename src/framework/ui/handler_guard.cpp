/*
 * Sorts a stored exception by its type, words it for the operator and shows it.
 */
#include "framework/ui/handler_guard.h"

#include "framework/file_exception.h"
#include "framework/text.h"
#include "framework/ui/message_box.h"

std::wstring DescribeHandlerException(std::exception_ptr error) {
    // The rethrow hands the error to the first handler that matches; a thrown value outside
    // std::exception, such as an int, ends up in the last one.
    try {
        std::rethrow_exception(error);
    } catch (const CFileException& fileError) {
        return L"文件读写失败：\n" + fileError.GetErrorMessage();
    } catch (const std::exception& otherError) {
        return L"操作失败：\n" + WideFromUtf8(otherError.what());
    } catch (...) {
        return L"操作失败：未知错误。";
    }
}

void ReportHandlerException(std::exception_ptr error) {
    AfxMessageBox(DescribeHandlerException(error).c_str(), MB_OK | MB_ICONEXCLAMATION);
}
