#include "cli/cli_options.h"

#include "link/downloads/bootloader_table.h"
#include "platform/port_names.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace {
// The usage with the places that the variant table fills: {variants} every address, {trailer_variants}
// those whose image ends in a trailer, {clock_variants} those whose rate comes from the clock,
// {confirming} and {unconfirming} those that confirm each page's write and those that do not, and
// {variant_lines} one line per row with its description.
const char* const UsageFormat =
    "Использование: armloader-cli [--device ПУТЬ | --port ПОРТ] [--port-type 0|1|2] [--wait-seconds S]\n"
    "                     [--variant {variants}] [--clock ГЦ] [--type КОД --check-type]\n"
    "                     [--repeat [--count N]] [--log ФАЙЛ.csv] [--trace ФАЙЛ] [--quiet] [--json] ФАЙЛ.rom\n"
    "       armloader-cli --identify [--device ПУТЬ | --port ПОРТ] [--port-type T] [--variant A] [--clock ГЦ]\n"
    "                     [--wait-seconds S] [--trace ФАЙЛ] [--json]\n"
    "       armloader-cli --check [--device ПУТЬ | --port ПОРТ] [--port-type T] [--variant A] [--clock ГЦ]\n"
    "                     [--type КОД --check-type] [--wait-seconds S] [--trace ФАЙЛ] [--json] ФАЙЛ.rom\n"
    "       armloader-cli --make-rom ВХОД --out ФАЙЛ.rom --mcu-type T --fw-version V\n"
    "                     [--base-address A] [--variant {trailer_variants}]\n"
    "       armloader-cli --info [--variant {trailer_variants}] [--json] ФАЙЛ.rom\n"
    "       armloader-cli --list-ports [--json]\n"
    "Записывает прошивку в устройство через его загрузчик.\n"
    "  --device ПУТЬ     последовательный порт по имени его устройства\n"
    "  --port ПОРТ       COM-порт: номер 1..32 или COMn (COM3, com3), а путь к устройству — как --device;\n"
    "                    без --device и --port порт берётся из файла настроек armloader.ini (он назван\n"
    "                    ниже): [RS232] Port и пути портов в [Ports]\n"
    "  --port-type T     0 RS232, 1 RS422 (RS485 без эха запроса), 2 RS485 с эхом запроса (по умолчанию)\n"
    "  --wait-seconds S  ждать ответа загрузчика не дольше S секунд (по умолчанию без ограничения)\n"
    "  --variant A       загрузчик по его адресу:\n"
    "{variant_lines}"
    "  --clock ГЦ        для {clock_variants}, обязательно: частота МК в герцах (7372800 Гц даёт 4800 бод)\n"
    "  --type КОД        для {clock_variants}, с --check-type: код типа МК, например 663 или 0x297\n"
    "  --check-type      для {clock_variants}: загружать, только если устройство сообщит код типа --type\n"
    "  --repeat          плата за платой: после каждой ждать следующую (новой плата считается,\n"
    "                    когда загрузчик прежней замолчал); Ctrl+C в ожидании завершает работу\n"
    "  --count N         с --repeat: закончить после N плат\n"
    "  --log ФАЙЛ.csv    дописывать строку CSV о каждой плате (время, порт, тип, версия, образ,\n"
    "                    SHA-256, страницы, итог, сообщение, секунды с начала ожидания, секунды записи)\n"
    "  -q, --quiet       показывать только ошибки, итог каждой платы и общий итог\n"
    "  --list-ports      показать COM-порты, за которыми есть устройство, и что это за устройства\n"
    "  --trace ФАЙЛ      записать в ФАЙЛ (- : в поток ошибок) каждый кадр обмена со временем в мс\n"
    "  --identify        дождаться загрузчика, показать его ответ (тип и версию) и ничего больше не посылать;\n"
    "                    с ним работают --port-type, --variant, --clock, --wait-seconds, --trace и --json\n"
    "  --check           дождаться загрузчика и сверить устройство с образом (тип, версия, код типа,\n"
    "                    размер, страницы), ничего не стирая и не записывая: 0 — загрузка была бы\n"
    "                    принята, 1 — нет, 3 — загрузчик не ответил\n"
    "  --make-rom ВХОД   сделать образ .rom из Intel HEX, S-record, ELF (32 бита) или двоичного файла (формат\n"
    "                    узнаётся по содержимому): страницы варианта, пропуски 0xFF, концевик\n"
    "  --out ФАЙЛ.rom    куда записать образ (не сам входной файл)\n"
    "  --mcu-type T      тип МК в концевике, 0..255; --fw-version V версия, 0..0xFFFF\n"
    "  --base-address A  адрес первой страницы; по умолчанию наименьший адрес данных HEX и S-record,\n"
    "                    для двоичного файла обязательно\n"
    "  --info            показать, что в образе: размер, концевик, страницы, незаписываемые байты, SHA-256\n"
    "  --json            в стандартный вывод только JSON (сообщения для человека — в поток ошибок)\n"
    "  -h, --help        эта справка\n"
    "  --version         версия программы\n"
    "Протокол загрузчика не читает память обратно: {confirming} подтверждают запись каждой страницы,\n"
    "{unconfirming} не подтверждают ничего. Файлы Intel HEX, S-record и ELF загружаются только через --make-rom.\n"
    "Коды выхода: 0 загрузка окончена (загрузчик ответил, --check: образ подходит, образ сделан), 1 ошибка\n"
    "или несовпадение типа или версии, 2 неверный вызов или негодный входной файл --make-rom, 3 загрузчик\n"
    "не ответил за --wait-seconds, 130 загрузка прервана (Ctrl+C).\n"
    "С --repeat: 0, если окончены все платы, иначе 1.\n";

// A row's line under --variant; the default row says so. The lines but the last end in ";".
const char* const VariantLineFormat = "                    {address} {description}";
const char* const DefaultVariantLineFormat = "                    {address} (по умолчанию) {description}";

// Longest wait that still fits the millisecond counter.
constexpr uint32_t MaxWaitSeconds = UINT32_MAX / 1000;

uint32_t ParseNumber(std::string_view option, std::string_view text, uint32_t low, uint32_t high,
                     int base = 10)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    const bool whole = !text.empty() && error == std::errc() && end == text.data() + text.size();
    if (!whole || value < low || value > high)
        throw UsageError(std::string(option) + ": ожидается целое число от " + std::to_string(low) + " до " +
                         std::to_string(high) + ", получено \"" + std::string(text) + "\".");
    return value;
}

// Type codes, versions and addresses are given in decimal or, as the device documents list them,
// in hex with "0x".
uint32_t ParseDecimalOrHex(std::string_view option, std::string_view text, uint32_t high)
{
    if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X"))
        return ParseNumber(option, text.substr(2), 0, high, 16);
    return ParseNumber(option, text, 0, high);
}

double ParseClock(std::string_view option, std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole = !text.empty() && error == std::errc() && end == text.data() + text.size();
    if (!whole || !std::isfinite(value) || value <= 0)
        throw UsageError(std::string(option) + ": ожидается частота в герцах больше 0, получено \"" +
                         std::string(text) + "\".");
    return value;
}

// A port as people type it: "3", "COM3" or "com3" from the COM-number table; a path or a URL
// names the device itself, as --device does.
void TakePort(std::string_view text, CliOptions& options, std::optional<std::string>& path)
{
    if (text.find_first_of("/\\") != std::string_view::npos || text.find("://") != std::string_view::npos) {
        path = std::string(text);
        return;
    }
    std::string_view number = text;
    if (number.size() > 3 && (number[0] == 'C' || number[0] == 'c') && (number[1] == 'O' || number[1] == 'o') &&
        (number[2] == 'M' || number[2] == 'm'))
        number.remove_prefix(3);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    const bool whole = !number.empty() && error == std::errc() && end == number.data() + number.size();
    if (!whole || value < 1 || value > MaxPortNumber)
        throw UsageError("--port: ожидается номер порта от 1 до " + std::to_string(MaxPortNumber) +
                         " (например 3 или COM3) или путь к устройству, получено \"" + std::string(text) + "\".");
    options.Port = static_cast<int>(value);
}

using RowTest = bool (*)(const BootloaderVariant&);

// The addresses of the table's rows that pass, in its order, between separators: "a|b|c" with "|"
// alone, "a, b или c" with ", " and " или ".
std::string AddressList(RowTest takes, std::string_view separator, std::string_view lastSeparator)
{
    std::vector<std::string> addresses;
    for (const BootloaderVariant& variant : Bootloaders)
        if (takes(variant))
            addresses.push_back(std::to_string(variant.Address));
    std::string list;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string_view before = i == 0 ? "" : i + 1 == addresses.size() ? lastSeparator : separator;
        list += std::string(before) + addresses[i];
    }
    return list;
}

std::string AlternativeList(RowTest takes) { return AddressList(takes, ", ", " или "); }
std::string TogetherList(RowTest takes) { return AddressList(takes, ", ", " и "); }

bool Any(const BootloaderVariant&) { return true; }
bool ReadsTrailer(const BootloaderVariant& variant) { return variant.ReadsTrailer; }
bool RateFromClock(const BootloaderVariant& variant) { return variant.Rate == RateRule::FromClock; }
bool ConfirmsWrites(const BootloaderVariant& variant) { return variant.ReadsStatus; }
bool ConfirmsNothing(const BootloaderVariant& variant) { return !variant.ReadsStatus; }

using FormatValues = std::initializer_list<std::pair<std::string_view, std::string>>;

// The format with each {name} replaced by its value; the values are not searched again.
std::string Filled(std::string_view format, FormatValues values)
{
    std::string text;
    std::size_t at = 0;
    while (at < format.size()) {
        const std::size_t open = format.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : format.find('}', open);
        if (close == std::string_view::npos)
            break;
        const std::string_view name = format.substr(open + 1, close - open - 1);
        const auto value = std::ranges::find(values, name, [](const auto& pair) { return pair.first; });
        text += format.substr(at, open - at);
        text += value != values.end() ? value->second : std::string(format.substr(open, close - open + 1));
        at = close + 1;
    }
    return text += format.substr(at);
}

std::string VariantLines()
{
    std::string lines;
    for (const BootloaderVariant& variant : Bootloaders) {
        if (!lines.empty())
            lines += ";\n";
        lines += Filled(variant.Default ? DefaultVariantLineFormat : VariantLineFormat,
                        {{"address", std::to_string(variant.Address)}, {"description", variant.Description}});
    }
    return lines + "\n";
}

uint8_t ParseVariant(std::string_view option, std::string_view text)
{
    for (const BootloaderVariant& variant : Bootloaders)
        if (text == std::to_string(variant.Address))
            return variant.Address;
    throw UsageError(std::string(option) + ": ожидается " + AlternativeList(Any) + ", получено \"" + std::string(text) +
                     "\".");
}
}  // namespace

std::string UsageText()
{
    return Filled(UsageFormat, {{"variants", AddressList(Any, "|", "|")},
                                {"trailer_variants", AddressList(ReadsTrailer, "|", "|")},
                                {"clock_variants", TogetherList(RateFromClock)},
                                {"confirming", TogetherList(ConfirmsWrites)},
                                {"unconfirming", TogetherList(ConfirmsNothing)},
                                {"variant_lines", VariantLines()}});
}

CliOptions ParseCliOptions(int argc, const char* const* argv)
{
    CliOptions options;
    std::optional<std::string> portPath;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" is a name; any other word with a leading dash is an option, so a mistyped
        // one is refused instead of being read as the image.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!options.FileName.empty())
                throw UsageError("Лишний аргумент: \"" + std::string(arg) + "\".");
            if (arg.empty())
                throw UsageError("Пустое имя файла прошивки.");
            options.FileName = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
            continue;
        }
        if (arg == "--version") {
            options.Version = true;
            continue;
        }
        if (arg == "--list-ports") {
            options.ListPorts = true;
            continue;
        }
        if (arg == "--check-type") {
            options.CheckType = true;
            continue;
        }
        if (arg == "--repeat") {
            options.Repeat = true;
            continue;
        }
        if (arg == "--make-rom") {
            options.MakeRom = true;
            continue;
        }
        if (arg == "--info") {
            options.Info = true;
            continue;
        }
        if (arg == "--identify") {
            options.Identify = true;
            continue;
        }
        if (arg == "--check") {
            options.Check = true;
            continue;
        }
        if (arg == "--json") {
            options.Json = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            options.Quiet = true;
            continue;
        }
        // "--name value" or "--name=value".
        std::string_view name = arg;
        std::string_view value;
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (name == "--device" || name == "--port" || name == "--port-type" || name == "--wait-seconds" ||
                   name == "--variant" || name == "--clock" || name == "--type" || name == "--count" ||
                   name == "--log" || name == "--trace" || name == "--out" || name == "--mcu-type" ||
                   name == "--fw-version" || name == "--base-address") {
            if (i + 1 >= argc)
                throw UsageError("Нет значения для " + std::string(name) + ".");
            value = argv[++i];
        }
        if (name == "--device") {
            if (value.empty())
                throw UsageError("--device: пустой путь.");
            options.Device = std::string(value);
        } else if (name == "--port") {
            TakePort(value, options, portPath);
        } else if (name == "--port-type") {
            options.PortType = static_cast<uint8_t>(ParseNumber(name, value, 0, 2));
        } else if (name == "--wait-seconds") {
            options.WaitSeconds = ParseNumber(name, value, 0, MaxWaitSeconds);
        } else if (name == "--variant") {
            options.Variant = ParseVariant(name, value);
        } else if (name == "--clock") {
            options.ClockHz = ParseClock(name, value);
        } else if (name == "--type") {
            options.TypeCode = static_cast<uint16_t>(ParseDecimalOrHex(name, value, UINT16_MAX));
        } else if (name == "--count") {
            options.Count = ParseNumber(name, value, 1, UINT32_MAX);
        } else if (name == "--log") {
            if (value.empty())
                throw UsageError("--log: пустое имя файла.");
            options.LogFile = std::string(value);
        } else if (name == "--trace") {
            if (value.empty())
                throw UsageError("--trace: пустое имя файла.");
            options.TraceFile = std::string(value);
        } else if (name == "--out") {
            if (value.empty())
                throw UsageError("--out: пустое имя файла.");
            options.OutFile = std::string(value);
        } else if (name == "--mcu-type") {
            options.McuType = static_cast<uint8_t>(ParseDecimalOrHex(name, value, UINT8_MAX));
        } else if (name == "--fw-version") {
            options.FwVersion = static_cast<uint16_t>(ParseDecimalOrHex(name, value, UINT16_MAX));
        } else if (name == "--base-address") {
            options.BaseAddress = ParseDecimalOrHex(name, value, UINT32_MAX);
        } else {
            throw UsageError("Неизвестный параметр: \"" + std::string(arg) + "\".");
        }
    }
    if (options.Help || options.Version)
        return options;
    if (((options.Device || portPath) && options.Port) || (options.Device && portPath))
        throw UsageError("--device и --port нельзя указывать вместе.");
    if (portPath)
        options.Device = portPath;
    if (options.MakeRom + options.Info + options.Identify + options.Check + options.ListPorts > 1)
        throw UsageError("--make-rom, --info, --identify, --check и --list-ports нельзя указывать вместе.");
    if (!options.MakeRom && (options.OutFile || options.McuType || options.FwVersion || options.BaseAddress))
        throw UsageError("--out, --mcu-type, --fw-version и --base-address относятся только к --make-rom.");
    const BootloaderVariant& variant = *FindBootloader(options.Variant);
    if ((options.MakeRom || options.Info) && !variant.ReadsTrailer)
        throw UsageError("--make-rom и --info: образ с концевиком бывает только у --variant " +
                         AlternativeList(ReadsTrailer) + ".");
    if (options.Json && options.MakeRom)
        throw UsageError("--json не относится к --make-rom.");
    if (options.MakeRom || options.Info) {
        const bool device = options.Device || options.Port || options.WaitSeconds || options.TraceFile ||
                            options.PortType != 2 || options.Repeat || options.Count || options.LogFile ||
                            options.ClockHz || options.TypeCode || options.CheckType;
        if (device)
            throw UsageError(std::string(options.MakeRom ? "--make-rom" : "--info") +
                             " не обращается к устройству: параметры порта и загрузки здесь лишние.");
    }
    if (options.MakeRom) {
        if (options.FileName.empty())
            throw UsageError("--make-rom: не указан входной файл (HEX, S-record или двоичный).");
        if (!options.OutFile || !options.McuType || !options.FwVersion)
            throw UsageError("--make-rom: нужны --out, --mcu-type и --fw-version.");
        return options;
    }
    if (options.ListPorts)
        return options;
    if (options.Identify) {
        if (!options.FileName.empty())
            throw UsageError("--identify не загружает прошивку: лишний аргумент \"" + options.FileName + "\".");
        if (options.Repeat || options.Count || options.LogFile)
            throw UsageError("--identify не работает с --repeat, --count и --log.");
    } else if (options.FileName.empty()) {
        throw UsageError("Не указан файл прошивки.");
    } else if (options.Check && (options.Repeat || options.Count || options.LogFile)) {
        throw UsageError("--check ничего не записывает: --repeat, --count и --log с ним не работают.");
    }
    if (!RateFromClock(variant) && (options.ClockHz || options.TypeCode || options.CheckType))
        throw UsageError("--clock, --type и --check-type относятся только к --variant " + AlternativeList(RateFromClock) +
                         ".");
    if (RateFromClock(variant) && !options.ClockHz)
        throw UsageError("--variant " + std::to_string(variant.Address) + ": не указана частота МК (--clock).");
    if (options.CheckType != options.TypeCode.has_value())
        throw UsageError("--type и --check-type указываются вместе.");
    if (options.Count && !options.Repeat)
        throw UsageError("--count указывается вместе с --repeat.");
    return options;
}
