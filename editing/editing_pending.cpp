// Page editing entry points that the shell calls; filled in as the editing tools are built.
#include "editing/editing.h"
#include "core/app.h"

WNDPROC g_oldText = nullptr;
std::map<FPDF_PAGEOBJECT, std::vector<float>> g_liftBox;
const COLORREF PALETTE[6] = {RGB(26, 26, 26), RGB(29, 78, 216), RGB(220, 38, 38),
                             RGB(22, 163, 74), RGB(234, 179, 8), RGB(219, 39, 119)};

void SetTool(Tool t) { App::tool = t; }
void EndTextEdit(bool) {}
void StartTextEdit(int, double, double, const std::wstring&, int, bool, double) {}
void StyleTextEdit() {}
void PlaceTextEdit() {}
LRESULT CALLBACK TextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return g_oldText ? CallWindowProcW(g_oldText, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}
void FillFontBox(const std::wstring&) {}
void OnFontBox(int) {}
std::vector<ObjBox>& PageObjects(int page) { return g_tab->objBoxes[page]; }
RECT SelRect() { return {}; }
void InsertImage() {}
void InsertSignature() {}
void StampMenu() {}
void FinishHighlight() {}
void DeleteSelected() {}
void CopySelection() {}
void ApplyRedactions() {}
void PlaceStamp(int, bool) {}
FPDF_PAGEOBJECT MakeTextPath(const std::wstring&, double, COLORREF, double, int, int, double,
                             std::vector<std::pair<int, int>>*) { return nullptr; }
void AddObj(int, FPDF_PAGEOBJECT, int) {}
bool ImportSigImage(const std::wstring&, const std::wstring&) { return false; }
std::wstring NewSigPath(const std::wstring& ext) { return L"signature" + ext; }
