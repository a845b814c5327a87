/*
 * Holds the Russian help on COM ports for Windows, with a sample command.
 */
#include "cli/port_help.h"

const char* const PortHelpText =
    "COM-порты: номер порта адаптера виден в Диспетчере устройств, раздел «Порты (COM и LPT)».\n"
    "Например: armloader-cli.exe --port COM3 прошивка.rom\n";
