/*
 * Centres a window over an area, clamping each coordinate separately: 1000 wide over 800 at Left 0
 * gives -100, hence 0.
 */
#include "common/window_geometry.h"

#include <algorithm>

DesignPoint CentredOver(const DesignRect& area, int outerWidth, int outerHeight)
{
    return {std::max(0, area.Left + (area.Width - outerWidth) / 2),
            std::max(0, area.Top + (area.Height - outerHeight) / 2)};
}
