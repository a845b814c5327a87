/* The program's flash starts past a 16 KiB bootloader. */
MEMORY {
    FLASH (rx) : ORIGIN = 0x08004000, LENGTH = 48K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 8K
}
rodata_alignment = 4;
INCLUDE sections.ld
