#include "image/rom_maker.h"
#include "sim/boot_sim.h"
#include "tests/support/case_budget.h"
#include "tests/support/cli_process.h"
#include "tests/support/missing_part.h"
#include "tests/support/rom_trailer.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A Cortex-M program as a GNU toolchain lays it out: code and constants in flash, initial values
// of .data loaded behind them to run in RAM, .bss with no file bytes, and a block further up in
// flash past a gap.
const char* const Program = R"(
    .syntax unified
    .thumb
    .section .vectors, "a"
    .word 0x20001000
    .word reset + 1
    .text
    .thumb_func
reset:
    ldr r0, =counter
    ldr r1, [r0]
    adds r1, r1, #1
    str r1, [r0]
    b reset
    .section .rodata
    .asciz "armloader"
    .data
counter:
    .word 0x12345678
    .word 0xCAFEF00D
    .bss
    .space 256
    .section .config, "a"
    .word 0xA5A5A5A5
)";

const char* const LinkerScript = R"(
MEMORY {
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 8K
}
SECTIONS {
    .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH
    .data : { *(.data*) } > RAM AT > FLASH
    .bss : { *(.bss*) } > RAM
    .config 0x08002000 : { KEEP(*(.config)) } > FLASH
}
)";

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(ElfFromAToolchain, MakesTheSameImageAsItsObjcopyIntelHex)
{
    if (!Succeeds("command -v arm-none-eabi-as && command -v arm-none-eabi-ld && command -v arm-none-eabi-objcopy"))
        SKIP_OR_FAIL_MISSING("the GNU ARM binutils (binutils-arm-none-eabi) are not installed");
    TempFolder folder;
    WriteFileBytes(folder / "fw.s", Program);
    WriteFileBytes(folder / "fw.ld", LinkerScript);
    const std::string at = "cd '" + folder.Path().string() + "' && ";
    ASSERT_TRUE(Succeeds(at + "arm-none-eabi-as -mcpu=cortex-m3 -o fw.o fw.s"));
    ASSERT_TRUE(Succeeds(at + "arm-none-eabi-ld -T fw.ld -o fw.elf fw.o"));
    ASSERT_TRUE(Succeeds(at + "arm-none-eabi-objcopy -O ihex fw.elf fw.hex"));

    for (const uint32_t pageSize : {2048u, 4096u}) {
        SCOPED_TRACE(pageSize);
        const RomSettings settings{1, 0x0100, std::nullopt, pageSize};
        const MadeRom fromElf = MakeRom(ReadFileBytes(folder / "fw.elf"), settings);
        const MadeRom fromHex = MakeRom(ReadFileBytes(folder / "fw.hex"), settings);
        EXPECT_EQ(fromElf.Format, InputFormat::Elf);
        EXPECT_EQ(fromHex.Format, InputFormat::IntelHex);
        EXPECT_EQ(fromElf.BaseAddress, 0x08000000u);
        EXPECT_EQ(fromElf.DataBytes, fromHex.DataBytes);
        EXPECT_EQ(fromElf.Bytes, fromHex.Bytes);
        // The .data values lie behind the code, and the block past the gap at its own address.
        EXPECT_EQ(fromElf.Bytes[0x2000], 0xA5);
    }
}

// Firmware built here by the toolchains from the sources and linker scripts of toolchain_firmware/,
// then given to --make-rom as ELF and as the HEX, S-records and binary that objcopy and srec_cat
// make of it: each must give the image that objcopy's binary with its gaps filled with 0xFF is,
// which srec_cat's filled image must be too.
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Build {
    const char* Name;
    std::string Link;  // makes fw.elf in the build's folder
    uint32_t Base;     // where the program's flash starts
};

const std::string Fixture = ARMLOADER_TOOLCHAIN_FIRMWARE;
const std::string Cpu = "-mcpu=cortex-m4 -mthumb -Os ";
const std::string Gcc =
    "arm-none-eabi-gcc " + Cpu + "-specs=nano.specs -specs=nosys.specs -nostartfiles -L '" + Fixture + "' ";
const std::string Source = " '" + Fixture + "/firmware.c' -o fw.elf";

std::ostream& operator<<(std::ostream& out, const Build& build) { return out << build.Name; }

// The command's exit status and all that it wrote, run in the folder.
struct Shell {
    int Status;
    std::string Output;
};

Shell RunIn(const TempFolder& folder, const std::string& command)
{
    const std::string log = (folder / "shell.log").string();
    const int status = std::system(("cd '" + folder.Path().string() + "' && (" + command + ") >'" + log + "' 2>&1").c_str());
    return {status, ReadFileBytes(log)};
}

class ToolchainImage : public ::testing::TestWithParam<Build> {
protected:
    // Runs the command in the folder; a failure stops the case with what the tool said.
    void Make(const std::string& command)
    {
        const Shell r = RunIn(folder, command);
        ASSERT_EQ(r.Status, 0) << command << "\n" << r.Output;
    }

    CliResult MakeRom(const std::vector<std::string>& input, const std::string& variant)
    {
        std::vector<std::string> args = {"--make-rom", (folder / input[0]).string(), "--out",
                                          (folder / "made.rom").string(), "--mcu-type", "1", "--fw-version",
                                          "0x0100", "--variant", variant};
        args.insert(args.end(), input.begin() + 1, input.end());
        return CliProcess(ARMLOADER_CLI, args, folder, budget).Wait();
    }

    const CaseBudget budget;
    TempFolder folder;
};

TEST_P(ToolchainImage, EveryFormOfTheBuildGivesTheImageObjcopyGives)
{
    const Build& build = GetParam();
    const Shell tools = RunIn(folder, "command -v arm-none-eabi-gcc && command -v arm-none-eabi-objcopy && "
                                      "command -v clang && command -v ld.lld && command -v srec_cat && "
                                      "test -f \"$(arm-none-eabi-gcc " + Cpu + "-print-file-name=libc_nano.a)\"");
    if (tools.Status != 0)
        SKIP_OR_FAIL_MISSING("the ARM toolchains or srecord are not installed (gcc-arm-none-eabi, "
                             "libnewlib-arm-none-eabi, clang, lld, srecord)");
    char base[16];
    std::snprintf(base, sizeof base, "0x%08X", build.Base);
    ASSERT_NO_FATAL_FAILURE(Make(build.Link));
    ASSERT_NO_FATAL_FAILURE(Make("arm-none-eabi-objcopy -O binary --gap-fill 0xFF fw.elf fw.bin && "
                                 "arm-none-eabi-objcopy -O ihex fw.elf fw.hex && "
                                 "arm-none-eabi-objcopy -O srec fw.elf fw.srec"));
    // srec_cat's own records: S-records of data without a start address (S0, S3, S5, no end
    // record), and HEX with 16-bit segments (02, start 03) where the flash lies in the first MiB.
    const bool segmented = build.Base < 0x100000;
    ASSERT_NO_FATAL_FAILURE(Make(std::string("srec_cat fw.bin -binary -offset ") + base + " -o cat.srec && " +
                                 "srec_cat fw.hex -intel -o cat.hex -intel -address-length=" +
                                 (segmented ? "3" : "4")));
    const std::string catSrec = ReadFileBytes(folder / "cat.srec");
    EXPECT_THAT(catSrec, HasSubstr("\nS5"));
    EXPECT_THAT(catSrec, Not(testing::ContainsRegex("S[789]")));
    if (segmented) {
        EXPECT_THAT(ReadFileBytes(folder / "cat.hex"), HasSubstr(":04000003"));
    }
    const std::string elf = ReadFileBytes(folder / "fw.elf");
    const uint32_t entry = static_cast<uint8_t>(elf[24]) | static_cast<uint8_t>(elf[25]) << 8 |
                           static_cast<uint8_t>(elf[26]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(elf[27])) << 24;
    char start[16];
    std::snprintf(start, sizeof start, "0x%08X", entry);

    const std::vector<std::vector<std::string>> inputs = {
        {"fw.elf"}, {"fw.hex"}, {"fw.srec"}, {"cat.srec"}, {"cat.hex"}, {"fw.bin", "--base-address", base}};
    for (const char* variant : {"244", "252"}) {
        const std::string pageSize = std::string(variant) == "244" ? "2048" : "4096";
        ASSERT_NO_FATAL_FAILURE(Make("srec_cat fw.hex -intel -fill 0xFF -within fw.hex -intel -range-padding " +
                                     pageSize + " -offset -" + base + " -o filled.bin -binary"));
        const std::string filled = ReadFileBytes(folder / "filled.bin");
        std::string body = ReadFileBytes(folder / "fw.bin");
        body.resize(filled.size(), '\xFF');
        ASSERT_EQ(body, filled) << "objcopy and srec_cat disagree";
        const Bytes trailer = RomTrailer(1, 0x0100, build.Base);
        const std::string image = body + std::string(trailer.begin(), trailer.end());
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(variant) + " " + input[0]);
            const CliResult made = MakeRom(input, variant);
            ASSERT_EQ(made.ExitCode, 0) << made.Err;
            EXPECT_THAT(made.Out, HasSubstr(std::string("с адреса ") + base + "."));
            EXPECT_TRUE(ReadFileBytes(folder / "made.rom") == image) << "not the image objcopy gives";
            if (input[0] == "cat.hex") {
                EXPECT_THAT(made.Out, HasSubstr(std::string("Стартовый адрес ") + start + " из файла пропущен"));
            }
        }
    }
    // The download writes the program where its flash starts, and nothing below it.
    BootSim device;
    ASSERT_EQ(MakeRom({"fw.elf"}, "244").ExitCode, 0);
    const CliResult loaded =
        CliProcess(ARMLOADER_CLI, {"--device", device.SlavePath(), (folder / "made.rom").string()}, folder, budget)
            .Wait();
    EXPECT_EQ(loaded.ExitCode, 0) << loaded.Err;
    ASSERT_FALSE(device.FlashCopy().Pages().empty());
    EXPECT_EQ(device.FlashCopy().Pages().begin()->first, build.Base);
    const std::string bin = ReadFileBytes(folder / "fw.bin");
    EXPECT_EQ(device.ReadFlash(build.Base, bin.size()), Bytes(bin.begin(), bin.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ToolchainImage,
    ::testing::Values(
        // newlib's strlen for the Cortex-M4 is aligned to 64 bytes: .text starts past a gap that the
        // linker fills with zeros inside the vectors' segment.
        Build{"GccNewlib", Gcc + "-T flash_after_bootloader.ld" + Source, 0x08004000},
        // Without PHDRS lld loads the ELF and program headers in a segment of their own, at
        // 0x08000000: over the bootloader.
        Build{"ClangLld",
              "clang --target=arm-none-eabi " + Cpu + "-nostdlib -fuse-ld=lld -L '" + Fixture +
                  "' -T flash_after_bootloader.ld" + Source + " \"$(arm-none-eabi-gcc " + Cpu +
                  "-print-file-name=libc_nano.a)\"",
              0x08004000},
        Build{"RodataPastAGapInItsSegment", Gcc + "-T rodata_after_gap.ld" + Source, 0x08004000},
        Build{"FlashAtAddressZero", Gcc + "-T flash_at_zero.ld" + Source, 0x00004000}),
    [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.Name); });

}  // namespace
