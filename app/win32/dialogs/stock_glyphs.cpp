/*
 * Draws the button glyphs with GDI instead of loading them, and attaches them as image lists.
 * SetStockGlyph looks in its cache first; on a miss MakeGlyph paints the glyph on a key colour in
 * a memory bitmap, and the image list turns that colour into transparency.
 */
#include "app/win32/dialogs/stock_glyphs.h"

#include "app/win32/dialogs/win32_controls.h"

#include <commctrl.h>

#include <map>

namespace {
// No glyph may use this colour itself, since each pixel that matches it exactly is masked out.
constexpr COLORREF Transparent = RGB(255, 0, 255);
constexpr int DesignSize = 16;

void DrawGlyph(HDC dc, int command, int size)
{
    // Maps the 16-pixel design grid to the real size, rounding to nearest: at size 24, 8 becomes
    // 12 and 3 becomes 5.
    const auto at = [size](int designPixels) { return MulDiv(designPixels, size, DesignSize); };
    if (command == IDHELP) {
        // Antialiasing is off because edges blended with the key colour would no longer match it
        // and would stay visible as a fringe.
        HFONT font = CreateFontW(-at(15), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 160));
        RECT all{0, 0, size, size};
        DrawTextW(dc, L"?", 1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        DeleteObject(font);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, at(2), command == IDOK ? RGB(0, 128, 0) : RGB(192, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (command == IDOK) {
        const POINT tick[] = {{at(3), at(8)}, {at(6), at(11)}, {at(13), at(4)}};
        Polyline(dc, tick, 3);
    } else {
        MoveToEx(dc, at(4), at(4), nullptr);
        LineTo(dc, at(12), at(12));
        MoveToEx(dc, at(12), at(4), nullptr);
        LineTo(dc, at(4), at(12));
    }
    // GDI does not delete a pen that is still selected, so the old one goes back first.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

HIMAGELIST MakeGlyph(int command)
{
    const int size = Scaled(DesignSize);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, size, size};
    HBRUSH background = CreateSolidBrush(Transparent);
    FillRect(dc, &all, background);
    DeleteObject(background);
    DrawGlyph(dc, command, size);
    // Taken out of the DC before the image list reads it, as a bitmap should be in only one DC at
    // a time.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 1, 0);
    ImageList_AddMasked(list, bitmap, Transparent);
    // The image list has its own copy by now.
    DeleteObject(bitmap);
    return list;
}
} // namespace

void SetStockGlyph(HWND button, int command)
{
    // Made once per kind and kept for the program's life, as the fonts are.
    static std::map<int, HIMAGELIST> glyphs;
    // A new command inserts a null entry, and the reference lets the assignment below fill it in
    // the map.
    HIMAGELIST& list = glyphs[command];
    if (!list)
        list = MakeGlyph(command);
    BUTTON_IMAGELIST image{list, {Scaled(4), 0, 0, 0}, BUTTON_IMAGELIST_ALIGN_LEFT};
    SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&image));
}
