/*
 * Lets out-of-range numbers be typed, then clamps them on confirmation: with limits 10 to 50, 700
 * passes validate as Intermediate and fixup makes it 50.
 */
#include "app/qt/dialogs/clamping_spin_box.h"

#include <algorithm>

QValidator::State ClampingSpinBox::validate(QString& input, int& pos) const
{
    bool number = false;
    // The 64-bit parse also recognises numbers too large for int.
    const qlonglong n = locale().toLongLong(input.trimmed(), &number);
    if (number && (n < minimum() || n > maximum()))
        return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

void ClampingSpinBox::fixup(QString& input) const
{
    bool number = false;
    const qlonglong n = locale().toLongLong(input.trimmed(), &number);
    if (number)
        input = locale().toString(std::clamp<qlonglong>(n, minimum(), maximum()));
    else
        QSpinBox::fixup(input);
}
