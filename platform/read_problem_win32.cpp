/*
 * Tries a real open of an existing file and turns the error code of a failure into text.
 */
#include "platform/read_problem.h"

#include "platform/file_names.h"
#include "platform/system_error_text.h"

#include <windows.h>

std::string FileReadProblem(const std::string& fileName)
{
    // Full sharing lets the open succeed beside a program that is writing the file and shares
    // reading.
    const HANDLE file = CreateFileW(SystemPath(fileName).wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return SystemErrorText(GetLastError());
    CloseHandle(file);
    return {};
}
