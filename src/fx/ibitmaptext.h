// Text drawn from a bitmap font: a skin bitmap cut into equal frames, one per
// printable character from the space (frame 1) upwards; codes outside
// 32..127 show frame 1. Main thread.
#pragma once

#include "fx/icontrol.h"

// Lays str out in r with the style's horizontal alignment (vCenter: centred
// vertically), each character a box of charWidth x charHeight drawn as its
// frame, charOffset pixels of spacing between characters. A line holds the
// characters that fit in r's width (spacing counted); with multiline the
// text continues on further lines until every character is shown, else it is
// cut. A character width below 1 or a rectangle narrower than one character
// draws nothing.
void DrawBitmapedText(IGraphics* g, IBitmap* font, IRECT* r, IText* style, IChannelBlend* blend, const char* str,
                      bool vCenter, bool multiline, int charWidth, int charHeight, int charOffset);

// A string shown with a bitmap font (the style gives only the alignment).
class IBitmapTextControl : public ITextControl {
 public:
  IBitmapTextControl(IFxBase* plug, IRECT rect, const IBitmap* font, const char* str = "", const IText* style = nullptr,
                     int charWidth = 6, int charHeight = 12, int charOffset = 0, bool multiLine = false,
                     bool vCenter = true);
  bool Draw(IGraphics* graphics) override;

 protected:
  int mCharWidth, mCharHeight, mCharOffset;
  IBitmap mTextBitmap;
  bool mMultiLine;
  bool mVCentre;
};
