#pragma once

#include "common/text.h"
#include "common/window_geometry.h"

#include <array>
#include <string>

// The link library's dialogs as designed: captions, client sizes, control rectangles and the keys
// of their texts, which the Qt and the Win32 views both draw from. Every control uses the design font of
// DesignFontHeight pixels ("MS Sans Serif", height -11), regular weight.
inline constexpr int DesignFontHeight = 11;

// The platform's stock buttons.
inline constexpr TextKey OkCaption = TextKey("app.button.ok");
inline constexpr TextKey CancelCaption = TextKey("app.button.cancel");
inline constexpr TextKey HelpCaption = TextKey("app.button.help");

namespace PasswordDesign {
inline constexpr TextKey Caption = TextKey("app.dialog.password.caption");
inline constexpr int ClientWidth = 233;
inline constexpr int ClientHeight = 139;
inline constexpr TextKey Label1Text = TextKey("app.dialog.password.prompt");
inline constexpr DesignRect Label1{8, 9, 217, 39};
inline constexpr DesignRect OKBtn{18, 99, 77, 27};
inline constexpr DesignRect CancelBtn{130, 99, 77, 27};
inline constexpr DesignRect MaskEdit1{53, 64, 128, 21};
// Ten optional positions, each a letter or a digit, every one shown as "$".
inline constexpr int MaxLength = 10;
inline constexpr char EchoCharacter = '$';
} // namespace PasswordDesign

namespace PortNumberDesign {
inline constexpr TextKey Caption = TextKey("app.dialog.port-number.caption");
// Taller than the old design by the two lines of the port's description, and by a second line
// for the prompt, which a wider font than the design's wraps (Wine's, in Russian).
inline constexpr int ClientWidth = 337;
inline constexpr int ClientHeight = 123;
inline constexpr int HelpContext = 10001;
inline constexpr DesignRect OKBtn{152, 86, 80, 27};
inline constexpr DesignRect CancelBtn{244, 86, 80, 27};
inline constexpr DesignRect PCB{224, 8, 105, 21};
inline constexpr TextKey Label1Text = TextKey("app.dialog.port-number.prompt");
inline constexpr DesignRect Label1{8, 8, 201, 26};
// The device path behind the selected entry, beneath the prompt (PortPathShown).
inline constexpr DesignRect PathLabel{8, 36, 201, 13};
// What the system tells of that device (a USB adapter's maker and product), two lines at most.
inline constexpr DesignRect DescriptionLabel{8, 52, 321, 28};
} // namespace PortNumberDesign

namespace BaudRateDesign {
inline constexpr TextKey Caption = TextKey("app.dialog.baud-rate.caption");
inline constexpr int ClientWidth = 301;
inline constexpr int ClientHeight = 89;
inline constexpr int HelpContext = 10305;
inline constexpr DesignRect OKBtn{8, 48, 80, 27};
inline constexpr DesignRect CancelBtn{108, 48, 80, 27};
inline constexpr DesignRect HelpBtn{208, 48, 80, 27};
inline constexpr TextKey Label2Text = TextKey("app.dialog.baud-rate.label");
inline constexpr DesignRect Label2{8, 16, 153, 13};
inline constexpr DesignRect BSE{192, 12, 97, 21};
} // namespace BaudRateDesign

namespace PortTypeDesign {
inline constexpr TextKey Caption = TextKey("app.dialog.port-type.caption");
inline constexpr int ClientWidth = 415;
inline constexpr int ClientHeight = 111;
inline constexpr int HelpContext = 10001;
inline constexpr TextKey Label1Text = TextKey("app.dialog.port-type.prompt");
inline constexpr DesignRect Label1{8, 8, 217, 13};
inline constexpr TextKey Label2Text = TextKey("app.dialog.port-type.label");
inline constexpr DesignRect Label2{8, 40, 129, 13};
inline constexpr DesignRect cbType{145, 36, 256, 21};
// In the order of the PortType values 0, 1 and 2, then an empty entry; the first is selected.
inline std::array<std::string, 4> cbTypeEntries()
{
    return {"RS232", Text("app.dialog.port-type.rs422"), Text("app.dialog.port-type.rs485-echo"), ""};
}
inline constexpr DesignRect OKBtn{136, 72, 80, 27};
inline constexpr DesignRect CancelBtn{228, 72, 80, 27};
inline constexpr DesignRect HelpBtn{320, 72, 80, 27};
} // namespace PortTypeDesign
