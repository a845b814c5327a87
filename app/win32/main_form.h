#pragma once

#include "app/forms/main_form_behaviour.h"
#include "app/win32/win32_window_placement.h"

#include <windows.h>

#include <memory>

// The Win32 view of the main window: draws the design and forwards the user's input to the
// behaviour.
class TMainForm : private MainFormView {
public:
    explicit TMainForm(MainFormOptions options = {});
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    HWND Handle() const { return window_; }
    MainFormBehaviour& Behaviour() { return *behaviour_; }

    // The first show: the start-up, then the window centred in the state the settings gave.
    void Show();

    HWND bRS232 = nullptr;
    HWND bOpen = nullptr;
    HWND bLoadProg = nullptr;
    HWND lFN = nullptr;
    HWND lPort = nullptr;
    HWND lNote = nullptr;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Command(int id);
    void PaintPicture(HDC dc);

    void ShowFileName(const std::string& fileName) override;
    void ShowPort(const PathLine& line) override;
    void ShowNote(const std::string& text) override;
    void ShowProgressNote(const std::string& text) override;
    void BringToFront() override;
    // The line in the label's one line, and whole in the label's tool tip.
    void ShowFitted(HWND label, const PathLine& line);
    void SetPortCaption(const std::string& caption) override;
    void EnableLinkCommands(bool enabled) override;
    TWindowPlacement& Placement() override { return *placement_; }
    DesignRect ScreenArea() const override;
    void SetOpenDialogFolder(const std::string& folder) override;
    std::optional<std::string> RunOpenDialog() override;
    void UseFullStop() override {}

    HWND window_ = nullptr;
    HBITMAP picture_ = nullptr;
    HWND focused_ = nullptr; // the control that had the focus when the window was left
    HWND tips_ = nullptr;    // the tool tips of lPort and lFN
    std::wstring openFolder_;
    std::unique_ptr<Win32WindowPlacement> placement_;
    std::unique_ptr<MainFormBehaviour> behaviour_;
};

// The program's main window from creation to the end of its message loop. A second instance
// hands its image over to the running one and returns without a window and without FormClose.
int RunMainForm(const MainFormOptions& options = {});
