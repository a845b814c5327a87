#include "link/port_problem_text.h"

#include "common/printable_text.h"
#include "platform/port_names.h"

namespace {
// "minicom (pid 4242)"
std::string HolderText(const PortHolder& holder)
{
    return (holder.Name.empty() ? "?" : PrintableText(holder.Name)) + " (pid " + std::to_string(holder.Pid) + ")";
}
} // namespace

std::string PortProblemReason(const PortProblem& problem)
{
    switch (problem.Kind) {
    case PortProblemKind::None: break;
    case PortProblemKind::NoDevice: return "такого устройства нет.";
    case PortProblemKind::NotSerial: return "это не последовательный порт.";
    case PortProblemKind::NoHardware: return "за этим устройством нет последовательного порта.";
    case PortProblemKind::Console: return "это системная консоль, программа её не открывает.";
    case PortProblemKind::PermissionDenied:
        if (problem.Group.empty())
            return "нет прав на доступ к порту.";
        return "нет прав на доступ к порту. Устройство принадлежит группе " + problem.Group +
               ": добавьте пользователя в эту группу (sudo usermod -a -G " + problem.Group +
               " ИМЯ) и войдите в систему заново.";
    case PortProblemKind::Held:
        // A network server that turns a second client away says so in its own words.
        if (!problem.SystemText.empty())
            return "сервер закрыл соединение: «" + PrintableText(problem.SystemText) + "».";
        if (problem.Holder.Pid == 0)
            return "порт занят другой программой.";
        return "порт занят другой программой: " + HolderText(problem.Holder) + ".";
    case PortProblemKind::ExclusiveFlagLeft:
        if (problem.Holder.Pid == 0)
            return "на псевдотерминале остался флаг монопольного доступа от завершившейся программы, хотя "
                   "порт никто не держит; флаг снимется, когда создавшая псевдотерминал программа" +
                   (problem.Owner.empty() ? std::string() : " пользователя " + PrintableText(problem.Owner)) +
                   " его закроет.";
        return "на псевдотерминале остался флаг монопольного доступа от завершившейся программы, хотя "
               "порт никто не держит; флаг снимется, когда создавшая псевдотерминал программа " +
               HolderText(problem.Holder) + " его закроет.";
    case PortProblemKind::BadAddress:
        return "адрес не разобран: нужен rfc2217://УЗЕЛ:ПОРТ или socket://УЗЕЛ:ПОРТ (адрес IPv6 — в квадратных "
               "скобках).";
    case PortProblemKind::Unreachable:
        return "сервер не принял соединение: " + PrintableText(problem.SystemText) + ".";
    case PortProblemKind::Failed: return "порт не открывается: " + problem.SystemText + ".";
    }
    return {};
}

std::string PortProblemText(int portNumber, const PortProblem& problem)
{
    const std::string path = PortDevicePath(portNumber);
    const std::string port = "COM" + std::to_string(portNumber);
    if (path.empty())
        return port + ": номер не назначен ни одному устройству.";
    return port + " (" + path + "): " + PortProblemReason(problem);
}

namespace {
std::string SettingText(PortNote::Setting setting, uint32_t value)
{
    constexpr const char* parities[] = {"?", "нет", "нечёт", "чёт", "маркер", "пробел"};
    constexpr const char* stops[] = {"?", "1", "2", "1,5"};
    switch (setting) {
    case PortNote::Setting::DataSize: return "бит данных " + std::to_string(value);
    case PortNote::Setting::Parity: return std::string("чётность ") + parities[value < 6 ? value : 0];
    case PortNote::Setting::StopBits: return std::string("стоповых битов ") + stops[value < 4 ? value : 0];
    }
    return {};
}
} // namespace

std::string PortNoteText(const std::string& url, const PortNote& note)
{
    const std::string port = PrintableText(url);
    switch (note.What) {
    case PortNote::Kind::Trace: break;
    case PortNote::Kind::SettingsOfServer:
        return "Сетевой порт " + port +
               " передаёт байты как есть: скорость и формат байта задаёт сервер, программа их не меняет.";
    case PortNote::Kind::ComPortRefused:
        return "Сервер " + port +
               " не дал управлять портом (RFC 2217): скорость и формат байта остаются те, что заданы на сервере; "
               "загрузка продолжается.";
    case PortNote::Kind::SettingKept:
        return "Сервер " + port + " не установил " + SettingText(note.Which, note.Asked) + ": порт работает с " +
               SettingText(note.Which, note.Answered) + "; загрузка продолжается.";
    }
    return {};
}
