/*
 * Lays out a string as a grid of equal character boxes and draws one font frame in each. The
 * characters per line, the line count and the start position are all worked out before the drawing
 * loop. IBitmapTextControl keeps the font and the metrics and passes them on at each draw.
 */
#include "fx/ibitmaptext.h"

#include <cstring>

#include "fx/igraphics.h"

namespace {

const IText kDefaultStyle;

}  // namespace

void DrawBitmapedText(IGraphics* g, IBitmap* font, IRECT* r, IText* style, IChannelBlend* blend, const char* str,
                      bool vCenter, bool multiline, int charWidth, int charHeight, int charOffset) {
  if (!str || !*str || charWidth < 1) return;
  int len = (int)strlen(str);
  int pitch = charWidth + charOffset;
  // Spacing may be negative to tighten the text, but each step must still move right by at least a
  // pixel. This also keeps the division below from dividing by zero.
  if (pitch < 1) return;
  // Characters that fit on one line: n widths and n - 1 spacings.
  int perLine = (r->W() + charOffset) / pitch;
  if (perLine < 1) return;
  int shown = len < perLine ? len : perLine;
  // Rounds up. With width 6, spacing 2 and a rectangle 50 wide, perLine is 52 / 8 = 6, so 14
  // characters take 19 / 6 = 3 lines.
  int lines = multiline ? (len + perLine - 1) / perLine : 1;
  // The width of the first, fullest line. The lines share its start, so a shorter last line begins
  // at the same x.
  int lineWidth = shown * charWidth + (shown - 1) * charOffset;

  int y0 = r->T;
  if (vCenter) y0 += (r->B - charHeight - r->T) / 2;
  int x0 = r->L;
  if (style && style->mAlign == IText::kAlignFar) x0 = r->R - lineWidth;
  if (style && style->mAlign == IText::kAlignCenter) x0 = r->L + (r->R - lineWidth - r->L) / 2;

  for (int line = 0, pos = 0; line < lines; line++) {
    int x = x0;
    for (int i = 0; i < perLine && pos < len; i++, pos++) {
      IRECT box(x, y0 + charHeight * line, x + charWidth, y0 + charHeight * (line + 1));
      g->DrawBitmap(font, &box, (signed char)str[pos] - 31, blend);
      x += pitch;
    }
  }
}

IBitmapTextControl::IBitmapTextControl(IFxBase* plug, IRECT rect, const IBitmap* font, const char* str,
                                       const IText* style, int charWidth, int charHeight, int charOffset,
                                       bool multiLine, bool vCenter)
    : ITextControl(plug, rect, style ? style : &kDefaultStyle, str),
      mCharWidth(charWidth),
      mCharHeight(charHeight),
      mCharOffset(charOffset),
      mTextBitmap(*font),
      mMultiLine(multiLine),
      mVCentre(vCenter) {}

bool IBitmapTextControl::Draw(IGraphics* graphics) {
  if (mStr.GetLength() > 0)
    DrawBitmapedText(graphics, &mTextBitmap, &mRECT, &mText, &mBlend, mStr.Get(), mVCentre, mMultiLine, mCharWidth,
                     mCharHeight, mCharOffset);
  return true;
}
