#pragma once

#include <string>
#include <string_view>

// Text that comes from outside (a USB device's descriptor strings, a process's name) as it may be
// shown on a terminal or in a window: control characters (C0, DEL, C1) and bytes that are no
// UTF-8 each become '?', so that no such text can move the cursor, retitle the terminal or hide
// what follows it.
std::string PrintableText(std::string_view text);
