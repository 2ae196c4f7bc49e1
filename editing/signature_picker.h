// The Sign window: saved signatures as cards, drawing, importing, deleting and placing one.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <vector>
#include "editing/signature_store.h"

struct SigButton {
  int id = 0;  // 1 draw new, 2 import image, 3 delete, 4 place signature, 5 cancel
  RECT rc{};
};

// The picker's state while it is open; the window reaches it through GWLP_USERDATA.
struct SigDlg {
  std::vector<SavedSig> sigs;
  std::vector<Gdiplus::Bitmap*> thumbs;  // per entry; null for strokes or an unreadable image
  int sel = -1;
  int hover = -1;
  int scroll = 0;
  int result = 0;
  bool done = false;
  RECT grid{};
  std::vector<SigButton> buttons;
};

// Client size of the picker at the current DPI.
SIZE SigClientSize();
// Reloads the list and the thumbnails; keeps the selection's index within the new list.
void SigDlgReload(SigDlg& d);
LRESULT CALLBACK SigProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Places App::signature on the current page as one stroked path 30% of the page width wide.
void PlaceSignatureStrokes();
// (InsertSignature, the Sign command, is declared with the editing entry points in editing.h.)
