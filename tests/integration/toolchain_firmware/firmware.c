/* A Cortex-M program laid out as firmware is: the vector table first, code and constants in
   flash, .data's first values loaded behind them and copied to RAM at reset, .bss cleared there.
   strlen comes from newlib, whose Cortex-M4 build aligns it to 64 bytes. */
__SIZE_TYPE__ strlen(const char* text);

extern unsigned int _sidata[], _sdata[], _edata[], _sbss[], _ebss[], _estack[];
void Reset_Handler(void);

__attribute__((section(".isr_vector"), used)) void* const vectors[] = {_estack, Reset_Handler};

static const char greeting[] = "armloader firmware";
volatile unsigned int counter = 0x12345678;
char buffer[64];

int main(void)
{
    for (unsigned int i = 0; i < sizeof greeting; ++i)
        buffer[i] = greeting[i];
    counter += strlen(buffer);
    return 0;
}

void Reset_Handler(void)
{
    unsigned int* to = _sdata;
    for (const unsigned int* from = _sidata; to < _edata;)
        *to++ = *from++;
    for (to = _sbss; to < _ebss;)
        *to++ = 0;
    main();
    for (;;) {
    }
}
