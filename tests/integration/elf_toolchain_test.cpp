#include "image/rom_maker.h"
#include "tests/support/missing_part.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
