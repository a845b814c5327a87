#pragma once

// Rectangles of the windows' designs, in pixels at 96 dots per inch, shared by every front end.
struct DesignRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const DesignRect&) const = default;
};

struct DesignPoint {
    int Left = 0;
    int Top = 0;
    bool operator==(const DesignPoint&) const = default;
};

// Where a window of this outer size goes to be centred over `area` (the screen, or the outer
// frame of another window): a negative result becomes 0, so the title bar stays reachable.
DesignPoint CentredOver(const DesignRect& area, int outerWidth, int outerHeight);
