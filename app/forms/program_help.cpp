#include "app/forms/program_help.h"

#include "armloader_version.h"

namespace {
const char* const HelpText =
    "Использование: armloader [ФАЙЛ.rom]\n"
    "Окно загрузчика прошивок: выберите COM-порт и файл прошивки, нажмите \"Загрузить\" и, когда\n"
    "программа попросит, выключите и включите питание устройства.\n"
    "  ФАЙЛ.rom     файл прошивки, выбранный сразу (так его передаёт двойной щелчок по файлу)\n"
    "  -h, --help   эта справка\n"
    "  --version    версия программы\n"
    "Настройки (COM-порт, последний файл, положение окна) хранятся в armloader.ini рядом с\n"
    "программой, если в её папку можно писать, иначе в ~/.config/armloader/.\n";
} // namespace

std::optional<std::string> WindowProgramHelp(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    if (arguments.front() == "-h" || arguments.front() == "--help")
        return std::string(HelpText);
    if (arguments.front() == "--version")
        return std::string("armloader " ARMLOADER_VERSION "\n");
    return std::nullopt;
}
