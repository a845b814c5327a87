#pragma once

#include "common/text.h"
#include "common/window_geometry.h"

// "Progress...": single fixed border without any border icon, always on top, the button-face
// colour; centred over the main window by the outer sizes.
namespace ProgressFormDesign {
inline constexpr TextKey Caption = TextKey("app.progress.caption");
inline constexpr int ClientWidth = 261;
inline constexpr int ClientHeight = 113;
// Docked to the top edge: the full client width, text centred and word-wrapped.
inline constexpr DesignRect ProgressLabel{0, 0, ClientWidth, 41};
inline constexpr TextKey ProgressLabelText = TextKey("app.progress.label");
inline constexpr int LabelFontHeight = 11;
// Black fill on white with "N%" in the middle.
inline constexpr DesignRect ProgressGauge{21, 48, 220, 25};
inline constexpr int GaugeFontHeight = 13;
// The stock Cancel button; Esc clicks it while it is visible.
inline constexpr DesignRect BitBtn1{75, 80, 111, 25};
} // namespace ProgressFormDesign
