#pragma once

#include "app/forms/station_window_behaviour.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// The Win32 view of the station window: draws the design (each tile a child window painted from
// its look, its text the port and its state) and forwards the user's input to the behaviour.
class TStationForm : private StationWindowView {
public:
    TStationForm(StationDescription description, StationRunner& runner);
    ~TStationForm() override;
    TStationForm(const TStationForm&) = delete;
    TStationForm& operator=(const TStationForm&) = delete;

    HWND Handle() const { return window_; }
    void Show();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TileProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Command(int id);

    void SetCaption(const std::string& caption) override;
    void ShowHeader(const StationHeaderTexts& header) override;
    void ShowTile(std::size_t tile, const TileLook& look) override;
    void ShowTotals(const std::string& totals) override;
    void ShowStatus(const std::string& status) override;
    void EnableCommands(bool start, bool stop) override;
    void CloseWindow() override;
    void Wake() override;

    HWND window_ = nullptr;
    HWND name_ = nullptr, image_ = nullptr, variant_ = nullptr, log_ = nullptr;
    HWND totals_ = nullptr, status_ = nullptr, start_ = nullptr, stop_ = nullptr;
    HWND focused_ = nullptr; // the control that had the focus when the window was left
    std::vector<HWND> tiles_;
    std::vector<std::unique_ptr<TileLook>> looks_;
    std::unique_ptr<StationWindowBehaviour> behaviour_;
};

// `armloader --job FILE`: the job's line readied (a box and the exit status when it cannot be),
// then its window until it is closed.
int RunStationWindow(const std::string& jobFile);
