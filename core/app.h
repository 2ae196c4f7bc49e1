// One open document tab (App) and the main window's state kept in its static members.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "core/app_types.h"
#include "core/pdf_doc.h"
#include "ui/widgets.h"

struct App {
  PdfDoc pdf;
  std::wstring path;
  std::wstring title;
  bool isNew = false;
  bool dirty = false;
  bool removeSecurity = false;
  uint64_t fileSize = 0;  // bytes of the file as opened or last saved; 0 when the document has no file
  // The document came with object streams (a Combine: some PDF it was made of did): its files are
  // written with them (KeepObjectStreams).
  bool objectStreams = false;
  std::vector<int> pageX;
  std::vector<char> pageShown;
  std::vector<double> pageWPt, pageHPt;
  bool pagesChanged = true;
  std::vector<SigInfo> sigs;
  bool isSigned = false;
  // The document holds a part that PDFium cannot read (a stream under a crypt filter it does not
  // apply), so it opens read-only.
  bool locked = false;
  // A signed or locked document: every command that changes it is refused.
  bool ReadOnly() const { return isSigned || locked; }
  // Pages copied in and not yet joined to the document (they carry the copy's working entries): the
  // document is in the middle of a change, and no save may write it.
  bool copiesUnsettled = false;
  bool formFocus = false;
  int formPage = -1;
  std::vector<RedactMark> redactMarks;
  std::string openPassword;
  std::string savePassword;
  int zoomMode = 0;
  double zoom = 1.0;
  int scrollX = 0, scrollY = 0;
  int contentW = 0, contentH = 0;
  int curPage = 0;
  std::vector<int> pageY, pageW, pageH;
  int sideScroll = 0, sideH = 0;
  std::vector<int> thumbY, thumbH;
  std::vector<PageBmp> pageCache;
  std::map<int, HBITMAP> thumbCache;
  std::vector<Added> added;
  std::map<int, std::vector<ObjBox>> objBoxes;
  std::map<int, std::vector<NoteBox>> noteBoxes;
  std::vector<NoteBox> noteList;
  bool bmFromToc = false;
  std::vector<BmItem> bookmarks;
  bool bmLoaded = false;
  std::vector<std::pair<int, int>> navBack;
  std::vector<DocSnap> docUndo;
  std::vector<UndoOp> objUndo;
  // The document as it was before the first page-object step made since the newest snapshot was kept or
  // undone (only while docUndo has one), and that step's place in objUndo (core/undo.cpp).
  std::shared_ptr<DocSnap> anchor;
  size_t anchorAt = 0;
  int undoSeq = 0;
  int curSeq = 0;
  std::set<FPDF_PAGEOBJECT> hidden;
  bool organize = false;
  std::set<int> selPages;
  int orgAnchor = -1;
  int orgScroll = 0;
  int orgDrop = -1;
  int orgPressed = -1;
  bool orgDragging = false;
  std::map<int, HBITMAP> orgCache;
  int orgCacheW = 0;
  bool boxSel = false;
  ObjBox selBox;
  int boxPage = 0;
  int nextGroup = 1;
  int selAdded = -1;
  std::vector<POINT> inkPts;
  int inkPage = -1;
  int selPage = -1, selStart = -1, selEnd = -1;
  std::vector<Match> matches;
  int matchIdx = -1;
  std::wstring lastQuery;

  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Main window state.
  static inline HWND hwnd = nullptr, hFind = nullptr, hPage = nullptr, hText = nullptr, hFontBox = nullptr;
  static inline std::wstring toast;
  static inline std::vector<Btn> btns;
  static inline int hot = -1, down = -1;
  static inline bool tipOn = false;
  static inline bool showSide = false;
  static inline int sideMode = 0;
  static inline int welcomeCy = 0;
  static inline RECT rcView{}, rcTop{}, rcOpt{}, rcPane{}, rcPaneBody{}, rcRail{}, rcSide{}, rcStatus{};
  static inline RECT rcZoom{}, rcZTrack{}, rcFind{}, rcPageBox{}, rcFloat{}, rcFontBox{};
  static inline bool showPane = true;
  static inline int paneTab = 0, paneScroll = 0, paneH = 0;
  static inline ui::ScrollBar sbV, sbH, sbS, sbP;
  static inline bool continuous = true;
  static inline int cols = 1;
  static inline bool cover = false;
  static inline bool fullscreen = false;
  static inline int shownPage = -1;
  static inline bool pageEditing = false;
  static inline int bmSel = -1;
  static inline int langSet = 0, themeSet = 0;
  static inline int ctxPage = -1;
  static inline POINT ctxPt{};
  static inline int orgW = 0;
  // Page editing's window-wide state.
  static inline Tool tool = Tool::Select;
  static inline int drag = 0;
  static inline POINT dragStart{}, dragNow{};
  static inline RECT dragRect{};
  static inline int panX = 0, panY = 0;
  static inline int rectPage = -1;
  static inline int liftSeq = 0;
  static inline TextEdit te{};
  static inline HFONT teFont = nullptr;
  static inline LOGFONTW textFont = [] {
    LOGFONTW f{};
    lstrcpyW(f.lfFaceName, L"Tahoma");
    f.lfWeight = 400;
    f.lfCharSet = DEFAULT_CHARSET;
    return f;
  }();
  static inline double fontSize = 14.0;
  static inline int textAlign = 0;
  static inline int colorIdx = 0;
  static inline double thick = 2.0;
  static inline std::wstring noteTip;
  static inline POINT noteTipAt{};
  static inline std::vector<std::vector<Gdiplus::PointF>> signature;
};

extern std::vector<App*> g_tabs;
extern App* g_tab;
extern bool g_quiet;
extern std::wstring g_testPw, g_testCompare, g_pickTest;
extern int g_prefsTestCat;

// The tab whose document is the file at the path (SameFile), other than `except`; null when none is.
App* TabHolding(const std::wstring& path, const App* except = nullptr);
// Loading and installing documents in the current tab. OpenPath is true when a tab holds the document.
bool OpenPath(const std::wstring& path, bool asNew, const std::wstring& title);
bool LoadFile(const std::wstring& path, bool asNew, const std::wstring& title);
void SetDoc(const std::wstring& path, const std::wstring& title, bool isNew, bool dirty);
// Rebinds the current tab to new bytes of its document, written with the tab's protection
// (WriteTabDoc), opened with the tab's open password; false leaves everything as it was.
bool ReloadDoc(std::vector<uint8_t>&& bytes);
void ResetEditState();
void SetDirty(bool d);
// Why the current tab's document cannot be changed: it is signed, or it is locked (App::locked).
const wchar_t* ReadOnlyText();
std::string Utf8(const std::wstring& s);
std::wstring FromUtf8(const std::string& s);
// Frees what a tab holds outside its own memory (bitmaps, certificates, undo page objects).
void FreeSigCerts(App& a);
