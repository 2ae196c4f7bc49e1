// The command dispatcher: guards, the in-place editor's style commands, the command table and the id ranges.
#include "shell/commands.h"
#include <algorithm>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/about.h"
#include "shell/commands_internal.h"
#include "shell/keys.h"
#include "shell/menus.h"
#include "shell/paths.h"
#include "shell/preferences.h"
#include "shell/registration.h"
#include "shell/search.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
bool HasDoc() { return g_tab->pdf.doc != nullptr; }
int PageCount() { return HasDoc() ? FPDF_GetPageCount(g_tab->pdf.doc) : 0; }

const wchar_t* SignedText() { return T(L"เอกสารนี้ลงนามดิจิทัลแล้ว แก้ไขไม่ได้"); }

void ClearObjectSelection() {
  g_tab->boxSel = false;
  g_tab->selAdded = -1;
}

void ToggleTool(Tool t) { SetTool(App::tool == t ? Tool::Select : t); }

void LeaveOrganize() {
  if (g_tab->organize) SetOrganize(false);
}

// The style commands while the in-place editor is open restyle the text being typed.
void StyleEditor(int id) {
  if (id >= 1039 && id <= 1044) {
    App::colorIdx = id - 1039;
    App::te.color = PALETTE[id - 1039];
  } else if (id == 1045 || id == 1046) {
    App::fontSize = std::clamp(App::fontSize + (id == 1045 ? -1.0 : 1.0), 6.0, 96.0);
  } else if (id == 1089) {
    App::textFont.lfWeight = App::textFont.lfWeight < 700 ? 700 : 400;
  } else if (id == 1090) {
    App::textFont.lfItalic = !App::textFont.lfItalic;
  } else {
    App::textAlign = id - 1091;
  }
  StyleTextEdit();
  SetFocus(App::hText);
  Restyle();
}

void SetZoomPercent(double p) { SetZoom(2, ui::g_dpi * p / 72); }

// The side panel in thumbnail (0) or bookmark (1) mode.
void ToggleSide(int mode) {
  if (App::showSide && App::sideMode == mode) {
    App::showSide = false;
  } else {
    App::showSide = true;
    App::sideMode = mode;
  }
  g_tab->sideScroll = 0;
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}

void PaneTab(int tab) {
  App* a = g_tab;
  bool opening = !(App::showPane && App::paneTab == tab);
  if (opening) {
    App::paneTab = tab;
    App::paneScroll = 0;
    App::showPane = true;
  } else {
    App::showPane = false;
  }
  if (opening && tab == 1 && HasDoc() && !a->isSigned && App::tool != Tool::Edit) {
    LeaveOrganize();
    App::tool = Tool::Edit;
    ClearObjectSelection();
    a->selPage = -1;
  } else if (App::tool == Tool::Edit) {
    App::tool = Tool::Select;
    ClearObjectSelection();
  }
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}

const wchar_t* PdfFilter() { return g_en ? L"PDF files (*.pdf)\0*.pdf\0" : L"ไฟล์ PDF (*.pdf)\0*.pdf\0"; }

void OpenFile() {
  auto files = OpenDialog(T(L"เปิดไฟล์ PDF"), PdfFilter(), false, App::hwnd);
  if (!files.empty()) OpenPath(files.front(), false, L"");
}

void CombineFiles() {
  const wchar_t* filter =
      g_en ? L"Supported files (PDF, images, Office)\0*.pdf;*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.doc;*.docx;"
             L"*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0"
           : L"ไฟล์ที่รองรับ (PDF, รูปภาพ, Office)\0*.pdf;*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.doc;*.docx;"
             L"*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0";
  auto files = OpenDialog(T(L"เลือกไฟล์ที่จะรวม (เลือกได้หลายไฟล์)"), filter, true, App::hwnd);
  if (files.empty()) return;
  std::sort(files.begin(), files.end());
  if (HasDoc()) files.insert(files.begin(), L"");
  if (MergeDialog(files)) BuildFromFiles(files, true, T(L"ไฟล์ที่รวม"));
}

void CreateFrom(bool office) {
  const wchar_t* filter;
  if (office)
    filter = g_en ? L"Office files\0*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0"
                  : L"ไฟล์ Office\0*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0";
  else
    filter = g_en ? L"Images\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0"
                  : L"รูปภาพ\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0";
  const wchar_t* title = office ? T(L"เลือกไฟล์ Office") : T(L"เลือกรูปภาพ (เลือกได้หลายไฟล์)");
  auto files = OpenDialog(title, filter, true, App::hwnd);
  if (!files.empty()) BuildFromFiles(files, false, Stem(files.front()));
}

void ChooseTextFont() {
  if (g_quiet) return;
  LOGFONTW lf = App::textFont;
  lf.lfHeight = -MulDiv((int)App::fontSize, ui::g_dpi, 72);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = App::hwnd;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_SCALABLEONLY | CF_NOSCRIPTSEL | CF_NOVERTFONTS | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFontW(&cf)) return;
  lf.lfCharSet = DEFAULT_CHARSET;
  App::textFont = lf;
  double size = cf.iPointSize / 10.0;
  if (size >= 6) App::fontSize = std::min(size, 96.0);
  Restyle();
}

// Note (1100) or text (1101) at the point of the last right-click.
void StartAtContextPoint(int id) {
  int page = App::ctxPage;
  if (page < 0 || page >= PageCount()) return;
  LeaveOrganize();
  App::tool = id == 1100 ? Tool::Note : Tool::AddText;
  ClearObjectSelection();
  Layout();
  UpdatePages(true);
  Layout();
  double x = 0, y = 0;
  DevToPage(page, App::ctxPt, x, y);
  StartTextEdit(page, x, y, L"", -1, id == 1100, 0);
}

void StoreLang(int v) {
  App::langSet = v;
  PutSetting(L"Lang", v);
  ApplyLang();
}

void StoreTheme(int v) {
  App::themeSet = v;
  PutSetting(L"Theme", v);
  ApplyTheme();
}

void ShowViewMenu() {
  HMENU m = CreatePopupMenu();
  FillViewMenu(m);
  TrackMenu(m, BtnRect(1069), 1);
}

// Puts the comment a third of the way down the view.
void GoToComment(int i) {
  App* a = g_tab;
  if (i >= (int)a->noteList.size()) return;
  const NoteBox note = a->noteList[i];
  GoPage(note.page);
  if (!App::continuous || note.page < 0 || note.page >= (int)a->pageY.size() ||
      note.page >= (int)a->pageHPt.size())
    return;
  int viewH = App::rcView.bottom - App::rcView.top;
  ScrollTo(a->scrollX, a->pageY[note.page] + (int)((a->pageHPt[note.page] - note.t) * a->zoom) - viewH / 3);
}

int CurrentTabIndex() {
  auto it = std::find(g_tabs.begin(), g_tabs.end(), g_tab);
  return (int)(it - g_tabs.begin());
}

void RangeCommand(int id) {
  if (id == 5000) {
    CloseTab(CurrentTabIndex());
  } else if (id == 5001) {
    SwitchTab((CurrentTabIndex() + 1) % (int)g_tabs.size());
  } else if (id >= 7000 && id < 7100) {
    size_t i = id - 7000;
    if (i < g_recent.size()) {
      std::wstring path = g_recent[i];  // opening changes the list
      OpenPath(path, false, L"");
    }
  } else if (id >= 7100 && id < 7300) {
    if (g_tab->isSigned)
      Toast(SignedText());
    else
      PlaceStamp(id < 7200 ? id - 7100 : id - 7200, id >= 7200);
  } else if (id >= 6000 && id < 7000) {
    GoToComment(id - 6000);
  } else if (id >= 3000 && id < 4000) {
    SwitchTab(id - 3000);
  } else if (id >= 4000 && id < 5000) {
    CloseTab(id - 4000);
  }
}

void TableCommand(int id, int page) {
  App* a = g_tab;
  switch (id) {
    case 1000: OpenFile(); break;
    case 1001: Save(); break;
    case 1002: SaveAs(); break;
    case 1003: Print(); break;
    case 1004: Spawn(L"--new"); break;
    case 1005: SendMessageW(App::hwnd, WM_CLOSE, 0, 0); break;
    case 1006:
      Popup(BtnRect(1006),
            {{1056, T(L"สร้าง PDF จากรูปภาพ…")}, {1057, T(L"สร้าง PDF จากไฟล์ Office…")}, {0, L""},
             {1054, T(L"รวมไฟล์เป็น PDF เดียว…")}},
            0);
      break;
    case 1007: StepRow(-1); break;
    case 1008: StepRow(+1); break;
    case 1009: SetZoom(2, std::min(a->zoom * 1.2, ui::g_dpi * 8.0 / 72)); break;
    case 1010: SetZoom(2, std::max(a->zoom / 1.2, ui::g_dpi * 0.1 / 72)); break;
    case 1011:
      Popup(BtnRect(1011),
            {{1012, T(L"พอดีความกว้าง")}, {1013, T(L"พอดีหน้า")}, {0, L""}, {1014, L"50%"}, {1015, L"75%"},
             {1016, L"100%"}, {1017, L"125%"}, {1018, L"150%"}, {1019, L"200%"}, {1020, L"300%"}, {1021, L"400%"}},
            2);
      break;
    case 1012: SetZoom(0); break;
    case 1013: SetZoom(1); break;
    case 1014: SetZoomPercent(0.5); break;
    case 1015: SetZoomPercent(0.75); break;
    case 1016: SetZoomPercent(1); break;
    case 1017: SetZoomPercent(1.25); break;
    case 1018: SetZoomPercent(1.5); break;
    case 1019: SetZoomPercent(2); break;
    case 1020: SetZoomPercent(3); break;
    case 1021: SetZoomPercent(4); break;
    case 1022:
      SetFocus(App::hFind);
      SendMessageW(App::hFind, EM_SETSEL, 0, -1);
      break;
    case 1023: RunSearch(true); break;
    case 1024: RunSearch(false); break;
    case 1025: CopySelection(); break;
    case 1026:
      if (App::tool == Tool::Redact && !a->redactMarks.empty()) {
        a->redactMarks.pop_back();
        Restyle();
      } else {
        Undo();
      }
      break;
    case 1028: ToggleSide(0); break;
    case 1097: ToggleSide(1); break;
    case 1029: PaneTab(0); break;
    case 1031: PaneTab(1); break;
    case 1071: PaneTab(2); break;
    case 1030: PaneTab(3); break;
    case 1088: PaneTab(4); break;
    case 1032:
    case 1038: SetTool(Tool::Select); break;
    case 1033: ToggleTool(Tool::AddText); break;
    case 1034: ToggleTool(Tool::Draw); break;
    case 1035: ToggleTool(Tool::Highlight); break;
    case 1036: SetTool(Tool::Select); InsertImage(); break;
    case 1037: SetTool(Tool::Select); InsertSignature(); break;
    case 1039: case 1040: case 1041: case 1042: case 1043: case 1044:
      App::colorIdx = id - 1039;
      Restyle();
      break;
    case 1045:
    case 1046: {
      double sign = id == 1045 ? -1 : 1;
      if (App::tool == Tool::AddText)
        App::fontSize = std::clamp(App::fontSize + 2 * sign, 6.0, 96.0);
      else
        App::thick = std::clamp(App::thick + 0.5 * sign, 0.5, 20.0);
      Restyle();
      break;
    }
    case 1047: RotatePages(page, page); break;
    case 1048: RotatePages(0, PageCount() - 1); break;
    case 1049: DeletePage(page); break;
    case 1050: ExtractPage(page); break;
    case 1051: InsertFiles(page); break;
    case 1052: MovePage(page, -1); break;
    case 1053: MovePage(page, +1); break;
    case 1054: CombineFiles(); break;
    case 1055: SplitDoc(); break;
    case 1056: CreateFrom(false); break;
    case 1057: CreateFrom(true); break;
    case 1058: PdfToJpg(); break;
    case 1059: PdfToText(); break;
    case 1060: PdfToWord(); break;
    case 1061: AddPageNumbers(); break;
    case 1062: AddWatermark(); break;
    case 1063:
      a->removeSecurity = true;
      a->savePassword.clear();
      SetDirty(true);
      Toast(T(L"รหัสผ่านและข้อจำกัดจะถูกลบออกเมื่อบันทึก (ใช้ บันทึกเป็น…)"));
      break;
    case 1064: RegisterDefaultApp(false); break;
    case 1065: TogglePrinter(); break;
    case 1066: ToggleContextMenu(-1); break;
    case 1067: ShowAbout(); break;
    case 1068: ShowMainMenu(); break;
    case 1069: ShowViewMenu(); break;
    case 1070:
      App::showPane = false;
      if (App::tool == Tool::Edit) {
        App::tool = Tool::Select;
        ClearObjectSelection();
      }
      Relayout();
      break;
    case 1072: SetViewMode(1, false); break;
    case 1073: SetViewMode(2, false); break;
    case 1074: SetViewMode(2, true); break;
    case 1075:
      App::continuous = !App::continuous;
      PutSetting(L"Continuous", App::continuous ? 1 : 0);
      Relayout();
      break;
    case 1076: case 1077: case 1078: StoreLang(id - 1076); break;
    case 1079: case 1080: case 1081: StoreTheme(id - 1079); break;
    case 1082: StoreTheme(ui::g_dark ? 1 : 2); break;
    case 1083: ToggleOfficeAddin(-1); break;
    case 1084: ShowSignatures(); break;
    case 1085: ChooseTextFont(); break;
    case 1086: ToggleTool(Tool::Edit); break;
    case 1087: ToggleTool(Tool::Note); break;
    case 1104: ToggleTool(Tool::Hand); break;
    case 1089:
      App::textFont.lfWeight = App::textFont.lfWeight < 700 ? 700 : 400;
      Restyle();
      break;
    case 1090:
      App::textFont.lfItalic = !App::textFont.lfItalic;
      Restyle();
      break;
    case 1091: case 1092: case 1093: case 1094:
      App::textAlign = id - 1091;
      Restyle();
      break;
    case 1095:
      if (App::fullscreen) ToggleFullscreen();
      SetOrganize(!a->organize);
      break;
    case 1098: ToggleFullscreen(); break;
    case 1099: ShowProperties(); break;
    case 1100:
    case 1101: StartAtContextPoint(id); break;
    case 1102: FinishHighlight(); break;
    case 1103: DeleteSelected(); break;
    case 1105: StampMenu(); break;
    case 1106: CropPages(); break;
    case 1107: AddHeaderFooter(); break;
    case 1108: ShowPreferences(); break;
    case 1109:
      ToggleTool(Tool::Redact);
      if (App::tool == Tool::Redact) Toast(T(L"ลากครอบสิ่งที่ต้องการซ่อน แล้วเลือก ดำเนินการปกปิด ในแผงเครื่องมือ"));
      break;
    case 1110: ApplyRedactions(); break;
    case 1111: CompareDocs(); break;
    case 1112: CompressDoc(); break;
    case 1113: ProtectDoc(); break;
    case 1114: BmAdd(); break;
    case 1115: BmRename(); break;
    case 1116: BmDelete(); break;
    case 1117:
      ToggleTool(Tool::Link);
      if (App::tool == Tool::Link) Toast(T(L"ลากครอบพื้นที่ที่ต้องการให้เป็นลิงก์"));
      break;
    case 1118:
      a->redactMarks.clear();
      Restyle();
      break;
    case 1119: RemoveCtxLink(); break;
    default: break;  // 1027 and 1096 do nothing outside organize mode
  }
}
}  // namespace

RECT BtnRect(int cmd) {
  for (const auto& b : App::btns)
    if (b.cmd == cmd) return b.rc;
  return RECT{0, 0, 0, 0};
}

void Restyle() {
  Layout();
  Repaint();
}

bool NeedsDoc(int id) {
  return (id >= 1001 && id <= 1003) || (id >= 1007 && id <= 1026) || id == 1028 || (id >= 1032 && id <= 1037) ||
         (id >= 1047 && id <= 1053) || id == 1055 || (id >= 1058 && id <= 1063) || id == 1106 || id == 1107 ||
         (id >= 1109 && id <= 1117);
}

bool IsStyleCmd(int id) { return (id >= 1039 && id <= 1046) || (id >= 1089 && id <= 1094); }

bool IsEditCmd(int id) {
  switch (id) {
    case 1001: case 1026:
    case 1033: case 1034: case 1035: case 1036: case 1037:
    case 1047: case 1048: case 1049:
    case 1051: case 1052: case 1053:
    case 1061: case 1062: case 1063:
    case 1086: case 1087: case 1096:
    case 1100: case 1101: case 1102: case 1103:
    case 1105: case 1106: case 1107:
    case 1109: case 1110:
    case 1112: case 1113: case 1114: case 1115: case 1116: case 1117:
    case 1119:  // removing a link changes the document too
      return true;
    default: return false;
  }
}

void Command(int id, int page) {
  App* a = g_tab;
  if (page < 0) page = a->curPage;
  bool doc = HasDoc();
  if (!doc && NeedsDoc(id)) return;
  if (doc && a->isSigned && IsEditCmd(id)) {
    Toast(SignedText());
    return;
  }
  if (doc && a->organize && OrganizeCommand(id)) return;
  if (App::te.on) {
    if (IsStyleCmd(id)) {
      StyleEditor(id);
      return;
    }
    EndTextEdit(true);
  }
  if (id >= 1000 && id <= 1119)
    TableCommand(id, page);
  else
    RangeCommand(id);
}
