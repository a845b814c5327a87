#pragma once

#include <QWidget>

// Horizontal percentage bar: black fill on white, "N%" in the middle.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int Position() const { return position_; }
    // Clamped to 0..100; repaints at once, and only when the shown value changes.
    void SetPosition(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int position_ = 0;
};
