#pragma once

#include <QWidget>

// Horizontal percentage bar: black fill on white, "N%" in the middle.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int Position() const { return position_; }
    // 0..100, as the progress window's state keeps it; repaints at once.
    void SetPosition(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int position_ = 0;
};
