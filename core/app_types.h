// Records held by a document tab: signatures, undo, editing, view caches, search and bookmarks.
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <fpdfview.h>
#include "core/paint_state.h"

struct SigInfo {
  std::wstring signer, issuer, validFrom, validTo, signTime, reason;
  std::string subFilter;
  bool certFound = false;
  bool digestChecked = false;
  bool signatureValid = false;
  bool coversWholeFile = false;
  bool chainTrusted = false;
  PCCERT_CONTEXT cert = nullptr;  // owned by the tab, freed once by whoever drops the list
};

enum class Tool : int { Select = 0, AddText = 1, Draw = 2, Highlight = 3, Edit = 4, Note = 5, Hand = 6, Redact = 7, Link = 8 };

namespace DragMode {
enum : int {
  None = 0, VScroll = 1, HScroll = 2, SideScroll = 3, PaneScroll = 4, TextSelect = 5, Ink = 6, Move = 7, Resize = 8,
  Zoom = 9, Lift = 10, OrgDrag = 11, OrgScroll = 12, Pan = 13, Form = 14, Rect = 15
};
}

struct Added {
  int page = 0;
  FPDF_PAGEOBJECT obj = nullptr;
  int group = 0;
  bool isText = false;
  bool isCover = false;
  std::wstring text;
  LOGFONTW font{};
  double fontSize = 0;
  double width = 0;
  COLORREF color = 0;
  int align = 0;
  double dx = 0, dy = 0;
  double lineSpacing = 0;
  // Text put in place of existing text: how that text was painted, which the page's content paints it with (empty:
  // as PDFium writes it).
  PaintState paint;
};

struct ObjBox {
  FPDF_PAGEOBJECT obj = nullptr;
  int type = 0;
  float l = 0, b = 0, r = 0, t = 0;
  std::vector<FPDF_PAGEOBJECT> objs;
};

struct NoteBox {
  int index = 0;
  int subtype = 0;
  int page = 0;
  float l = 0, b = 0, r = 0, t = 0;
  std::wstring contents, author, date;
};

struct RedactMark {
  int page = 0;
  double l = 0, b = 0, r = 0, t = 0;
};

struct TextEdit {
  bool on = false;
  int page = 0;
  double x = 0, y = 0;
  double width = 0;
  int group = -1;
  bool note = false;
  COLORREF color = 0;
  bool replace = false;
  ObjBox box;
  double lineSpacing = 0;
};

struct LinkHit {
  bool found = false;
  int page = -1;        // target page of an internal link, -1 otherwise
  bool hasY = false;    // the destination names the top edge to show
  double y = 0;         // that edge, page points
  std::wstring uri;     // outside address; empty for links inside the document
};

// The value of one form field, named by its fully qualified name.
struct FormFieldValue {
  std::wstring name;
  int type = 0;       // FPDF_FORMFIELD_*
  std::wstring value;  // for check boxes and radio buttons the export value of the checked one, else "Off"
  std::vector<std::wstring> chosen;  // list and combo boxes: the labels of the chosen options
  // Radio buttons that turn on one at a time: the places of those that are on among the field's widgets in
  // page order, which tell apart buttons with the same export value; empty for none and for other fields.
  std::vector<int> checkedWidgets;
};

struct UndoOp {
  // 0 added, 1 transformed, 2 deleted, 3 note added, 5 existing objects taken into group `group` where they
  // stand
  int kind = 0;
  int seq = 0;
  int group = 0;
  int page = 0;
  double m[6] = {1, 0, 0, 1, 0, 0};
  std::vector<Added> added;
  std::vector<FPDF_PAGEOBJECT> hidden;
  // Transformed: each object's matrix from before, beside its record in `added`.
  std::vector<FS_MATRIX> before;
  // Note added: the "Contents" and "M" of its annotation on `page`, as read back, which find it again.
  std::wstring contents, date;
};

struct DocSnap {
  std::vector<uint8_t> bytes;
  int page = 0;
  std::set<int> selPages;
  std::string password;
  // The form values right after the step this snapshot undoes, read when form input first began
  // after it; none while nothing was typed since.
  std::optional<std::vector<FormFieldValue>> afterStep;
  // The "note added" steps of the object undo stack when the snapshot was taken: their notes are in the
  // bytes, so the steps hold no page object and come back onto the stack when the snapshot is undone.
  // After page-object steps only the notes added since the newest of them: the anchor brings back the rest.
  std::vector<UndoOp> noteSteps;
  // The tab's anchor (App::anchor) when page-object steps were made since the snapshot before: kept first,
  // so that Undo takes back those steps before that snapshot.
  std::shared_ptr<DocSnap> anchor;
  // The object step (its seq) that finishes the step this snapshot undoes, 0 for none: undoing that object step
  // undoes the snapshot too.
  int seq = 0;
};

struct PageBmp {
  int page = 0;
  int w = 0;
  int h = 0;
  HBITMAP bmp = nullptr;
  uint32_t lastUse = 0;
  // A page too large for one bitmap keeps only its visible part: offset and size within the page.
  int x = 0, y = 0, bw = 0, bh = 0;
};

struct Match {
  int page = 0;
  std::vector<FS_RECTF> rects;
};

struct BmItem {
  int level = 0;
  int parent = -1;
  int page = -1;
  std::wstring title;
  bool hasY = false;
  double y = 0;
  bool hasChildren = false;
  bool expanded = false;
};

// Six colours offered for new text and ink.
extern const COLORREF PALETTE[6];
