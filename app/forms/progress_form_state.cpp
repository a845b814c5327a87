#include "app/forms/progress_form_state.h"

#include "app/forms/progress_form_design.h"

#include <algorithm>

ProgressFormState::ProgressFormState() : Label(Text(ProgressFormDesign::ProgressLabelText)) {}

std::string ProgressFormState::ShownLabel() const { return Note.empty() ? Label : Label + '\n' + Note; }

bool ProgressFormState::SetProgress(int percent)
{
    // Clamped before the comparison, so 120 after 100 reports no change.
    percent = std::clamp(percent, 0, 100);
    if (percent == position_)
        return false;
    position_ = percent;
    return true;
}

bool ProgressFormState::EscapePressed()
{
    if (!CancelVisible)
        return false;
    CancelClicked();
    return true;
}
