// Fonts and text of the window layer. A font is an HGDIOBJ (kind 3) found by
// face name, pixel size and style; the design's face names ("Monaco",
// "Courier", "Tahoma", "Arial", "Helvetica", "Lucida Grande") resolve to the
// installed monospace or sans families ("Tahoma" to the condensed sans, as
// narrow as the face the skin was laid out for), other names through fontconfig, and
// resolutions are cached for the process. Text is UTF-8, measured and drawn
// into a drawing context with the flags below; measuring agrees exactly with
// drawing. A context without a selected font uses the default font (sans,
// 10 pixels). Main thread, except CreateFont, which any thread may call.
#pragma once

#include "shim/types.h"

// SHIM_DrawText flags.
enum : int {
  SHIM_DT_CALCRECT = 1,  // measure only: set the rectangle's right and bottom
  SHIM_DT_VCENTER = 2,   // used when SHIM_DT_BOTTOM is not set
  SHIM_DT_CENTER = 4,    // used when SHIM_DT_RIGHT is not set
  SHIM_DT_BOTTOM = 0x10,
  SHIM_DT_RIGHT = 0x20,
  SHIM_DT_SINGLELINE = 0x40,  // line feeds become spaces
  SHIM_DT_NOPREFIX = 0x80,    // '&' is kept (otherwise dropped, "&&" gives "&")
  SHIM_DT_NOCLIP = 0x100,
};

// Font qualities: default keeps the context's antialiasing.
enum : int { SHIM_QUALITY_DEFAULT = 0, SHIM_QUALITY_NONANTIALIASED = 3, SHIM_QUALITY_ANTIALIASED = 4 };

struct TEXTMETRIC {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmAveCharWidth;
};

struct LOGFONT {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  char lfFaceName[32];
};

// A font of |height| pixels (width when height is 0; 10 when outside 2..8192),
// bold from weight 700, italic when italic is nonzero. Never null.
HGDIOBJ CreateFont(int height, int width, int escapement, int orientation, int weight, char italic, char underline,
                   char strikeOut, char charSet, char outPrecision, char clipPrecision, char quality,
                   char pitchAndFamily, const char* face);
HGDIOBJ CreateFontIndirect(const LOGFONT* lf);
// Fills defaults first; 1 on success, 0 for a null record or invalid context.
int GetTextMetrics(HDC dc, TEXTMETRIC* tm);
// The family name of the selected (or default) font.
int GetTextFace(HDC dc, int size, char* buffer);
// Measures or draws text (len < 0: up to the NUL); returns the text height.
int SHIM_DrawText(HDC dc, const char* text, int len, RECT* rect, int flags);
// Adds a font file to the fonts this process can use; with flags bit 1 clear
// it is first copied into the user's font folder ($XDG_DATA_HOME/fonts, else
// ~/.local/share/fonts), so other programs of the user find it too. Nonzero on
// success; 0 for a file that is not a font.
int AddFontResourceEx(const char* path, unsigned flags, void* reserved);
