// The signature pad: a modal dialog in which the user draws a signature.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <vector>
#include "ui/modal.h"

namespace ui {
// Strokes are appended in the pad's client pixels; true when the user chose to place them and
// more than one point was drawn in all.
bool SignaturePad(HWND owner, std::vector<std::vector<Gdiplus::PointF>>& strokes);
// Stroke capture and painting of a VarnelModal dialog whose state carries strokes.
void PadMouse(HWND hwnd, ModalState* s, UINT msg, POINT pt);
void PaintSignaturePad(HDC dc, ModalState* s);
}  // namespace ui
