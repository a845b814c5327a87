/* The same flash, .rodata on a 256-byte boundary past the end of .text. */
MEMORY {
    FLASH (rx) : ORIGIN = 0x08004000, LENGTH = 48K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 8K
}
rodata_alignment = 256;
INCLUDE sections.ld
