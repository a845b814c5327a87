#pragma once

#include <QSpinBox>

// A whole-number spin edit that takes any number typed and brings it to the nearer limit when
// the text is confirmed, instead of refusing the keystroke that passes a limit.
class ClampingSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};
