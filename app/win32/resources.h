#pragma once

// Resource numbers of armloader.rc.
#define IDI_ARMLOADER 1
#define IDB_DECOR 2
