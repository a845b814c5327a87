/* A part whose flash starts at address 0, the program past a 16 KiB bootloader: within the
   first MiB, which 16-bit segment addresses reach. */
MEMORY {
    FLASH (rx) : ORIGIN = 0x00004000, LENGTH = 48K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 8K
}
rodata_alignment = 4;
INCLUDE sections.ld
