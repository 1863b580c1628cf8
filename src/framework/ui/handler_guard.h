// What happens to an exception that leaves a message handler: the dispatch catches it and
// shows one standard error box, so that no exception crosses a window procedure and the
// window stays usable. The operator's command ends there; what it did before stays done.
#pragma once

#include <exception>
#include <string>

// The text of the standard error box for `error`: for a CFileException the file and the
// operating system's error, for another std::exception its message.
std::wstring DescribeHandlerException(std::exception_ptr error);

// Shows the standard error box for `error` with AfxMessageBox.
void ReportHandlerException(std::exception_ptr error);
