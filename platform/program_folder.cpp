/*
 * Sets the numeric locale for both the C library and C++ streams made later, then enters the
 * executable's folder.
 */
#include "platform/program_folder.h"

#include "platform/file_names.h"
#include "platform/process.h"

#include <clocale>
#include <filesystem>
#include <locale>

void EnterExeDir()
{
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale(std::locale(), "C", std::locale::numeric));
    std::filesystem::current_path(SystemPath(ExecutablePath()).parent_path());
}
