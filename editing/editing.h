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
FPDF_PAGEOBJECT MakeTextPath(const std::wstring& text, double size, COLORREF color, double width, int alpha,
                             int align, double lineSpacing, std::vector<std::pair<int, int>>* lines);
void AddObj(int page, FPDF_PAGEOBJECT obj, int group);
bool ImportSigImage(const std::wstring& source, const std::wstring& destination);
std::wstring NewSigPath(const std::wstring& ext);
