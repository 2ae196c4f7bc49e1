// Boxes of existing page content, their covers and lifted copies, and view geometry of objects.
#pragma once
#include <windows.h>
#include <map>
#include <vector>
#include <fpdfview.h>
#include "core/app_types.h"

// Most page objects looked at when a page's boxes are built.
constexpr int kMaxBoxObjects = 20000;

// PageObjects, the boxes of a page, and SelRect are declared in editing/editing.h (the shell calls them).

// Natural boxes (l, b, r, t, in the form's own space) of lifted copies, by object: ObjBounds places them by
// the object's matrix instead of asking PDFium for its bounds.
extern std::map<FPDF_PAGEOBJECT, std::vector<float>> g_liftBox;

// The smallest box under a view point (text boxes only when textOnly), or null.
ObjBox* ObjectAt(int page, POINT pt, bool textOnly);
// Character index under a view point, -1 for none.
int CharAt(int page, POINT pt);
// Bounds of a page object in page points cut to the boxes of its clip's paths: the part of it that can show (of
// no extent when the clip leaves nothing); false when PDFium gives no bounds.
bool VisibleBounds(FPDF_PAGEOBJECT obj, float* l, float* b, float* r, float* t);
// Whether the object paints anything of its own on the page: false for text drawn invisible or only as a clip,
// for text or a picture whose paint is wholly transparent, for text or a picture of no extent, and for an object
// its clip leaves nothing of. The edit tool offers only what is drawn.
bool IsDrawn(FPDF_PAGEOBJECT obj);
// Whether text that is not drawn (IsDrawn) lies under the view point: why a click there picks nothing.
bool UndrawnTextAt(int page, POINT pt);
// Bounds of a page object in page points, its visible part; a lifted form uses its natural box.
void ObjBounds(FPDF_PAGEOBJECT obj, float* l, float* b, float* r, float* t);
// View rectangles: the resize handle of a group's rectangle, one added object, a page rectangle.
RECT HandleRect(const RECT& r);
RECT ObjRect(const Added& a);
RECT DevRect(int page, double l, double b, double r, double t);
// A bitmap copy of the box grown by 0.8 pt (not inserted), or null; *background receives the
// colour of its top-left pixel.
FPDF_PAGEOBJECT RasterCopy(int page, const ObjBox& box, COLORREF* background);
// Makes the box's objects a new group where they stand (AdoptBox), to be moved or resized in place; the
// index of its first object in App::added, or -1.
int LiftBox(int page, const ObjBox& box);
