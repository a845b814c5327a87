#pragma once

#include "app/forms/progress_form_state.h"
#include "link/progress_window.h"

#include <windows.h>

// The Win32 view of "Progress...": modeless and topmost, no border icons; Cancel and Esc (while
// Cancel is visible) only raise the flag that the download polls; closing it is ignored.
class TProgressForm : public ProgressWindow {
public:
    // Centred over mainWindow by the outer sizes, or over the work area when there is none.
    explicit TProgressForm(HWND mainWindow);
    ~TProgressForm() override;
    TProgressForm(const TProgressForm&) = delete;
    TProgressForm& operator=(const TProgressForm&) = delete;

    HWND Handle() const { return window_; }
    HWND ProgressGauge = nullptr;
    HWND ProgressLabel = nullptr;
    HWND BitBtn1 = nullptr;

    void SetLabel(const std::string& text) override;
    void ShowGauge(bool visible) override;
    void SetProgress(int percent) override;
    void ShowCancel(bool visible) override;
    bool Cancelled() const override { return state_.Cancelled(); }
    // A line beneath the stage text, kept through the stages.
    void SetNote(const std::string& text);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GaugeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void PaintGauge(HWND gauge, HDC dc) const;

    ProgressFormState state_;
    HWND window_ = nullptr;
};

// Makes every download show a TProgressForm centred over mainWindow; nullptr restores the default.
void InstallProgressForm(HWND mainWindow);
// The progress window on the screen, if any: the boxes of a download belong above it.
TProgressForm* CurrentProgressForm();
