/*
 * Gathers an image's facts into a plain struct and words them separately, so the text report here
 * and the JSON one in PrintImageInfoJson show the same values.
 */
#include "cli/image_info.h"

#include "common/hex_text.h"
#include "common/messages.h"
#include "common/sha256.h"
#include "common/text.h"
#include "link/unwritten_tail.h"
#include "platform/file_names.h"

ImageInfo DescribeImage(const FirmwareImage& image, uint32_t pageSize)
{
    ImageInfo info;
    info.Size = image.Size();
    // value() throws when there is no trailer, so a caller tests Trailer() first, as RunInfo does.
    info.Trailer = image.Trailer().value();
    info.PageSize = pageSize;
    info.Pages = image.PageCount(pageSize);
    info.UnwrittenBytes = UnwrittenBytes(image.Size(), pageSize, true);
    const auto bytes = image.Bytes();
    // The view only points at the image's bytes and copies nothing; the named local above keeps
    // what it points into alive during the hash.
    info.Sha256 = ToHex(Sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return info;
}

void PrintImageInfo(std::ostream& out, const std::string& fileName, const ImageInfo& info)
{
    out << Text("cli.info.report", {{"file", ShownFileName(fileName)},
                                    {"size", info.Size},
                                    {"type", info.Trailer.McuType},
                                    {"type-hex", ByteText(info.Trailer.McuType)},
                                    {"version", VersionText(info.Trailer.Version)},
                                    {"address", AddressText(info.Trailer.BaseAddress)},
                                    {"page-size", info.PageSize},
                                    {"pages", info.Pages},
                                    {"unwritten", info.UnwrittenBytes},
                                    {"sha256", info.Sha256}})
        << std::endl;
}

// Only words the warning: a count of 0 would still give a text, so the caller decides whether
// there is anything to warn about.
std::string UnwrittenWarning(std::size_t unwritten, uint32_t pageSize)
{
    return Text("cli.info.unwritten", {{"count", unwritten}, {"page-size", pageSize}});
}
