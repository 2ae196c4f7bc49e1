// Page editing: tools, pointer handling, text editor, added objects, notes, links, forms, stamps, redaction.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <vector>
#include "core/app_types.h"

extern WNDPROC g_oldText;
extern std::map<FPDF_PAGEOBJECT, std::vector<float>> g_liftBox;

void OnMove(POINT pt);
void OnLDown(POINT pt);
void OnLUp(POINT pt);
bool OnDblClick(POINT pt);
// Index of the enabled button of App::btns under a client point, the last one first; -1 for none.
int ButtonAt(POINT pt);
void SetTool(Tool t);
void EndTextEdit(bool commit);
void StartTextEdit(int page, double x, double y, const std::wstring& text, int group, bool note, double lineSpacing);
void StyleTextEdit();
void PlaceTextEdit();
LRESULT CALLBACK TextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void FillFontBox(const std::wstring& filter);
void OnFontBox(int code);
int FormFieldAt(int page, POINT pt);
void FormChar(WPARAM ch);
bool FormKey(WPARAM vk);
LinkHit LinkAt(int page, POINT pt);
void FollowLink(const LinkHit& hit);
bool CtxLink(FS_RECTF* rect);
std::vector<ObjBox>& PageObjects(int page);
std::vector<NoteBox>& PageNotes(int page);
RECT SelRect();
void InsertImage();
void InsertSignature();
void StampMenu();
void FinishHighlight();
void DeleteSelected();
void CopySelection();
void RemoveCtxLink();
void ApplyRedactions();
void PlaceStamp(int index, bool withNameDate);
struct LineInfo;
FPDF_PAGEOBJECT MakeTextPath(const std::wstring& text, double size, COLORREF color, double width, int alpha,
                             int align, double lineSpacing, std::vector<LineInfo>* lines);
void AddObj(int page, FPDF_PAGEOBJECT obj, int group);
bool ImportSigImage(const std::wstring& source, const std::wstring& destination);
std::wstring NewSigPath(const std::wstring& ext);
// The sticky note under a view point, or null; the menu a press on it opens; its hover tip text.
NoteBox* NoteAt(int page, POINT pt);
void NoteMenu(const NoteBox& note, POINT pt);
std::wstring NoteTipText(const NoteBox& note);
// A press on a form field (true when it took the press); moves and the release while it lasts.
bool FormDown(int page, POINT pt);
void FormMouse(POINT pt, bool up);
// Asks for a link target and writes a link over a page-point rectangle.
void CreateLinkAt(int page, double l, double b, double r, double t);
// Re-opens added text (an index into App::added) or existing text of a box in the text editor.
void EditAddedText(int index);
void EditExistingText(int page, const ObjBox& box);
