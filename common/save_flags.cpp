/*
 * Gives the shared flag bytes their one definition and starting values.
 */
#include "common/save_flags.h"

uint8_t SaveFlags[5] = {1, 1, 0, 0, 1};
uint8_t NoFreePort = 0;
uint8_t SaveFlagsSpare[2] = {1, 0};
