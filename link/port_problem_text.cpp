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
