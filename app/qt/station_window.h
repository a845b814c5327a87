#pragma once

#include "app/forms/station_window_behaviour.h"
#include "app/forms/station_window_design.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;

// One port's tile, painted from its look.
class TStationTile : public QWidget {
    Q_OBJECT
public:
    explicit TStationTile(QWidget* parent);
    void SetLook(const TileLook& look);
    const TileLook& Look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileLook look_;
};

// The Qt view of the station window: draws the design and forwards the user's input.
class TStationForm : public QWidget, private StationWindowView {
    Q_OBJECT
public:
    TStationForm(StationDescription description, StationRunner& runner);

    StationWindowBehaviour& Behaviour() { return behaviour_; }
    std::vector<TStationTile*> Tiles;
    QLabel* Name = nullptr;
    QLabel* Image = nullptr;
    QLabel* Variant = nullptr;
    QLabel* Log = nullptr;
    QLabel* Totals = nullptr;
    QLabel* Status = nullptr;
    QPushButton* Start = nullptr;
    QPushButton* Stop = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetCaption(const std::string& caption) override;
    void ShowHeader(const StationHeaderTexts& header) override;
    void ShowTile(std::size_t tile, const TileLook& look) override;
    void ShowTotals(const std::string& totals) override;
    void ShowStatus(const std::string& status) override;
    void EnableCommands(bool start, bool stop) override;
    void CloseWindow() override;
    void Wake() override;

    StationWindowBehaviour behaviour_;
    bool shown_ = false;
};

// `armloader --job FILE`: the job's line readied (a box and the exit status when it cannot be),
// then its window until it is closed.
int RunStationWindow(const std::string& jobFile);
