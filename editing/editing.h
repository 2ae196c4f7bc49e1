// Page editing as the shell calls it: pointer, tools, the text editor, form input, links, notes, content
// boxes, added objects, pictures, signatures, stamps and redaction. Each concern's own header declares the rest.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include <fpdfview.h>
#include "core/app_types.h"

// The pointer over the window (pointer.cpp). `keys` is the mouse message's key state (MK_SHIFT, MK_CONTROL).
void OnMove(POINT pt, UINT keys = 0);
void OnLDown(POINT pt, UINT keys = 0);
void OnLUp(POINT pt, UINT keys = 0);
bool OnDblClick(POINT pt, UINT keys = 0);

// Choosing a page tool (tools.cpp).
void SetTool(Tool t);

// The in-place text editor (text_editor.cpp). g_oldText is the edit control's own window procedure,
// which TextProc passes on to. `width` is the wrap width in points; <= 0 takes the default.
extern WNDPROC g_oldText;
// Makes the editor's edit control, hidden, as a child of `parent` (App::hText), with the editor's font from the
// start: the control never holds text in a font of its own, whose shaping of some scripts fails.
void CreateTextEdit(HWND parent);
void StartTextEdit(int page, double x, double y, const std::wstring& text, int group, bool note, double width);
void EndTextEdit(bool commit);
void StyleTextEdit();
void PlaceTextEdit();
// The editor's text changed: the first change marks the tab changed, as the title shows; an editor closed
// without putting anything on the page takes that mark back.
void TextTyped();
LRESULT CALLBACK TextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void FillFontBox(const std::wstring& filter);
void OnFontBox(int code);

// Form-field input (forms.cpp).
// The form-field type under the view point, -1 for none (also with tools other than select and
// hand, and on signed documents).
int FormFieldAt(int page, POINT pt);
// A key while a field has the focus; true when the field took it.
bool FormKey(WPARAM vk);
// A character while a field has the focus.
void FormChar(WPARAM ch);
// The last pointer move without a pressed button was over the focused field, its open list included.
bool OverFocusedField();

// Links (links.cpp).
// The link under the view point on the page; not found when there is none or it leads nowhere.
LinkHit LinkAt(int page, POINT pt);
// True when a link lies under the last right click; `rect` (may be null) gets its rectangle.
bool CtxLink(FS_RECTF* rect);
// Removes the link under the last right click, with an undo snapshot.
void RemoveCtxLink();

// Boxes of existing page content (content_boxes.cpp).
// Boxes of text and image content of a page, cached until the page changes.
std::vector<ObjBox>& PageObjects(int page);
// View rectangle of the selected group.
RECT SelRect();

// Comments (notes.cpp): the page's comments, cached in App::noteBoxes until the page changes.
std::vector<NoteBox>& PageNotes(int page);

// Added objects (objects.cpp).
// Inserts obj into a page of the current tab and records it as an Added of the group; the
// record is made even when the page cannot be loaded. Does not commit the page.
void AddObj(int page, FPDF_PAGEOBJECT obj, int group);
// The Delete command: covers the selected content box, or removes the selected group.
void DeleteSelected();
// Turns the text selection into highlight rectangles of one new group.
void FinishHighlight();
// Copies the selected text to the clipboard (a focused field's selection, else the page's); says so when the
// clipboard does not take it.
void CopySelection();

// Text as one filled path of glyph outlines (text_layout.cpp).
// Lays the text out in App::textFont at `size` points (wrapping at `width` points when > 0) and returns one
// new filled path of its glyph outlines, not inserted in any page; null when nothing has an outline.
// align: 0 left, 1 centre, 2 right, 3 justify. lineSpacing <= 0 takes the font's line height.
// `lines`, when given, receives one entry per non-empty line, appended.
struct LineInfo;
FPDF_PAGEOBJECT MakeTextPath(const std::wstring& text, double size, COLORREF color, double width, int alpha,
                             int align, double lineSpacing, std::vector<LineInfo>* lines);

// The Insert image command (images.cpp): asks for a file and places it at 0.4 of the page width.
void InsertImage();

// Signatures: the Sign command (signature_picker.cpp); the store (signature_store.cpp).
void InsertSignature();
// SigDir + "\sig-YYYYMMDD-HHMMSS-mmm" + ext from the local time; creates nothing but the folder.
std::wstring NewSigPath(const std::wstring& ext);
bool ImportSigImage(const std::wstring& source, const std::wstring& destination);

// Stamps (stamps.cpp): the stamp menu, and placing stamp `index` of STAMPS.
void StampMenu();
void PlaceStamp(int index, bool withNameDate);

// Redaction (redaction.cpp): the marked areas of the current tab applied.
void ApplyRedactions();
