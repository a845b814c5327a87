#include "cli/port_help.h"

const char* const PortHelpText =
    "COM-порты: COM1..COM8 это /dev/ttyUSB0..7, COM9..COM16 /dev/ttyACM0..7, COM17..COM24 /dev/ttyS0..7,\n"
    "COM25..COM32 /dev/ttyAMA0..7; строка COMn=ПУТЬ в разделе [Ports] файла настроек назначает номеру\n"
    "другой путь. Например, armloader-cli --port COM1 прошивка.rom пишет через /dev/ttyUSB0,\n"
    "как и armloader-cli --port /dev/ttyUSB0 прошивка.rom.\n";
