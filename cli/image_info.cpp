#include "cli/image_info.h"

#include "common/hex_text.h"
#include "common/messages.h"
#include "common/sha256.h"
#include "link/unwritten_tail.h"
#include "platform/file_names.h"

ImageInfo DescribeImage(const FirmwareImage& image, uint32_t pageSize)
{
    ImageInfo info;
    info.Size = image.Size();
    info.Trailer = image.Trailer().value();
    info.PageSize = pageSize;
    info.Pages = image.PageCount(pageSize);
    info.UnwrittenBytes = UnwrittenBytes(image.Size(), pageSize, true);
    const auto bytes = image.Bytes();
    info.Sha256 = ToHex(Sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return info;
}

void PrintImageInfo(std::ostream& out, const std::string& fileName, const ImageInfo& info)
{
    out << WithFileName("Образ: %s\n", fileName) << "Размер: " << info.Size << " байт\n"
        << "Тип МК: " << int(info.Trailer.McuType) << " (0x" << ByteText(info.Trailer.McuType) << ")\n"
        << "Версия: " << VersionText(info.Trailer.Version) << "\n"
        << "Базовый адрес: " << AddressText(info.Trailer.BaseAddress) << "\n"
        << "Страница: " << info.PageSize << " байт\n"
        << "Целых страниц (записываются): " << info.Pages << "\n"
        << "Байт после последней целой страницы (не записываются): " << info.UnwrittenBytes << "\n"
        << "SHA-256: " << info.Sha256 << std::endl;
}

std::string UnwrittenWarning(std::size_t unwritten, uint32_t pageSize)
{
    return "Внимание: " + std::to_string(unwritten) + " байт после последней целой страницы (" +
           std::to_string(pageSize) + " байт) не будут записаны: записываются только целые страницы.";
}
