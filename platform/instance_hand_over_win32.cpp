#include "platform/instance_hand_over.h"

#include <windows.h>

#include <algorithm>

namespace {
constexpr const wchar_t* ClassName = L"armloader.handover";
// Marks our WM_COPYDATA among any others a window might be sent.
constexpr ULONG_PTR HandOverTag = 0x41524D4C;

// The instance name is the executable's file name in the system's code page.
std::wstring WideName(const std::string& name)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), size);
    return wide;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA)
        return DefWindowProcW(window, message, wParam, lParam);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    auto* listener = reinterpret_cast<HandOverListener::Receiver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!data || data->dwData != HandOverTag || data->cbData == 0 || !listener)
        return FALSE;
    // Copied before the answer: the sender's memory is only lent for the call.
    const std::string fileName(static_cast<const char*>(data->lpData), data->cbData);
    if (*listener)
        (*listener)(fileName);
    return TRUE;
}
} // namespace

// A message-only window of the listening thread: the window program's message loop delivers to it,
// in its main loop as in a download's waits.
HandOverListener::HandOverListener(const std::string& name, const std::string&, Receiver receiver)
    : receiver_(std::move(receiver))
{
    if (name.empty())
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (!GetClassInfoExW(instance, ClassName, &windowClass)) {
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = ClassName;
        RegisterClassExW(&windowClass);
    }
    HWND window = CreateWindowExW(0, ClassName, WideName(name).c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    if (!window)
        return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&receiver_));
    handle_ = reinterpret_cast<intptr_t>(window);
}

HandOverListener::~HandOverListener()
{
    if (handle_ != -1)
        DestroyWindow(reinterpret_cast<HWND>(handle_));
}

bool HandOverListener::Listening() const { return handle_ != -1; }

int HandOverListener::Descriptor() const { return -1; }

void HandOverListener::Receive() {}

bool HandOver(const std::string& name, const std::string&, const std::string& fileName,
              std::chrono::milliseconds limit)
{
    if (name.empty() || fileName.empty())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The running copy takes its mutex a moment before its window exists: looked for again.
    HWND window = nullptr;
    while (!(window = FindWindowExW(HWND_MESSAGE, nullptr, ClassName, WideName(name).c_str()))) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Sleep(20);
    }
    // Only the program in front may give the front away: the copy that takes the file may come forward.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
    COPYDATASTRUCT data{HandOverTag, static_cast<DWORD>(fileName.size()), const_cast<char*>(fileName.data())};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    DWORD_PTR answer = FALSE;
    const LRESULT sent =
        SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                            static_cast<UINT>(std::max<long long>(left.count(), 1)), &answer);
    return sent != 0 && answer == TRUE;
}
