#pragma once

#include "common/text.h"
#include "common/window_geometry.h"

// The main window as designed, drawn alike by the Qt and the Win32 front ends: fixed single
// border with the system menu and the minimise box, the button-face colour, "MS Sans Serif" of
// 11 pixels (height -11), the controls below in tab order bRS232, bOpen, bLoadProg. Each command
// has its line beneath it (the port in use, the image), and the note tells what the user must
// know before a download: taller than the old design by those lines.
namespace MainFormDesign {
inline constexpr TextKey Caption = TextKey("app.main.caption");
inline constexpr int ClientWidth = 411;
inline constexpr int ClientHeight = 232;
inline constexpr int FontHeight = 11;

inline constexpr TextKey bRS232Caption = TextKey("app.main.button-port");
inline constexpr DesignRect bRS232{8, 8, 393, 25};
// One line each, shortened in the middle of the path; the whole line on hover.
inline constexpr DesignRect lPort{16, 37, 369, 14};
inline constexpr TextKey bOpenCaption = TextKey("app.main.button-open");
inline constexpr DesignRect bOpen{8, 56, 393, 25};
inline constexpr const char* lFNText = "lFN"; // replaced at start-up
inline constexpr DesignRect lFN{16, 85, 369, 14};
// Two word-wrapped lines, empty while there is nothing to tell.
inline constexpr DesignRect lNote{16, 102, 369, 28};
inline constexpr TextKey bLoadProgCaption = TextKey("app.main.button-load");
inline constexpr DesignRect bLoadProg{8, 134, 393, 25};
// The decorative picture, 355 x 60 pixels, stretched into its control with a transparent background.
inline constexpr DesignRect Image1{96, 176, 240, 40};
inline constexpr int PictureWidth = 355;
inline constexpr int PictureHeight = 60;

// OpenDialog1: one filter entry; only an existing file in an existing folder, no read-only box,
// resizable.
inline constexpr TextKey FilterDescription = TextKey("app.main.file-filter");
inline constexpr const char* FilterPattern = "*.rom";
} // namespace MainFormDesign
