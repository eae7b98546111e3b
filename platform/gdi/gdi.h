// The GDI stand-in: the font, device-context, DIB-section and text calls the font atlases need, under
// their Windows names. Glyphs come from FreeType; a device context draws only into a DIB section.
#pragma once

#include "win32/win_types.h"

#define GDI_API extern "C" __attribute__((visibility("default")))

using COLORREF = DWORD;
using HGDIOBJ = void*;
using HDC = struct HDC__*;
using HFONT = struct HFONT__*;
using HBITMAP = struct HBITMAP__*;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>(c >> 16);
}

constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_TT_PRECIS = 4;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

struct ABC {
    int abcA;
    UINT abcB;
    int abcC;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive: rows stored bottom-up; negative: top-down.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// A font file (host path) whose faces CreateFontA can then find by family name; the number of faces
// added, 0 when the file is not a font.
GDI_API int AddFontResourceA(const char* fileName);
GDI_API BOOL RemoveFontResourceA(const char* fileName);
// Height below 0: the character (em) height in pixels; above 0: the cell height; 0: a default size.
// The face is found by family name, ignoring case; an unknown face takes the default face, and bold
// or italic missing from the family are synthesised. Width, escapement, orientation, character set,
// precisions, quality and pitch are accepted and ignored: text is drawn horizontally, antialiased.
// Null when no face can be found or the height is beyond 4,096 pixels.
GDI_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                          DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                          DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName);
// A memory context; the argument, when given, must be a live context. It starts with a 1 x 1 stock
// bitmap and a stock font that has no glyphs (text calls fail until a font is selected).
GDI_API HDC CreateCompatibleDC(HDC hdc);
GDI_API BOOL DeleteDC(HDC hdc);
// 24- or 32-bit BI_RGB bitmaps with DIB_RGB_COLORS; the pixels start black. File sections are not
// supported (section must be null).
GDI_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                 DWORD offset);
// Returns the previously selected object of the same kind, or null for an unknown handle.
GDI_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Fails for an object still selected into a context; stock objects are never deleted.
GDI_API BOOL DeleteObject(HGDIOBJ object);
// Return the previous value; CLR_INVALID (or 0 for the mode) for a bad context.
GDI_API COLORREF SetTextColor(HDC hdc, COLORREF color);
GDI_API COLORREF SetBkColor(HDC hdc, COLORREF color);
GDI_API int SetBkMode(HDC hdc, int mode);
GDI_API BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths);
// The characters are Latin-1; cy is the font's cell height (ascent + descent).
GDI_API BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size);
// Draws from the top-left (x, y) of the text's cell, without kerning; in OPAQUE mode (the default) the
// cell rectangle is filled with the background colour first. Drawing is clipped to the bitmap.
GDI_API BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* text, int count);
// The pixel of the selected bitmap, (0, 0) at the top left; CLR_INVALID outside the bitmap.
GDI_API COLORREF GetPixel(HDC hdc, int x, int y);
