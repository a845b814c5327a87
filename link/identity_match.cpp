#include "link/identity_match.h"

#include "common/hex_text.h"

std::optional<std::string> TypeVersionDifference(const BootloaderCommands::TypeVersion& device,
                                                 const std::optional<ImageTrailer>& trailer)
{
    const std::string type = std::to_string(device.McuType);
    const std::string version = VersionText(device.Version);
    if (!trailer)
        return "Устройство: тип МК " + type + ", версия ПО " + version +
               "; в файле нет концевика с типом и версией: он короче 7 байт.";
    const bool typeDiffers = trailer->McuType != device.McuType;
    const bool versionDiffers = trailer->Version != device.Version;
    const std::string fileType = std::to_string(trailer->McuType);
    const std::string fileVersion = VersionText(trailer->Version);
    if (typeDiffers && versionDiffers)
        return "Не совпадают ни тип МК, ни версия ПО: устройство — тип " + type + ", версия " + version +
               "; файл — тип " + fileType + ", версия " + fileVersion + ".";
    if (typeDiffers)
        return "Тип МК не совпадает: у устройства " + type + ", в файле " + fileType + " (версия " + version +
               " у обоих).";
    if (versionDiffers)
        return "Версия ПО не совпадает: у устройства " + version + ", в файле " + fileVersion + " (тип МК " + type +
               " у обоих).";
    return std::nullopt;
}

const char* MismatchCode(const BootloaderCommands::TypeVersion& device, const std::optional<ImageTrailer>& trailer)
{
    if (!trailer)
        return "no-trailer";
    return trailer->McuType != device.McuType ? "type-mismatch" : "version-mismatch";
}

std::string ConfirmedFinishMessage(const BootloaderVariant& variant)
{
    if (variant.ReadsStatus)
        return "Загрузка окончена. Устройство подтвердило запись каждой страницы; прочитать память обратно "
               "протокол не позволяет.";
    return "Загрузка окончена. Страницы отправлены, но запись этот загрузчик не подтверждает, а прочитать память "
           "обратно протокол не позволяет.";
}
