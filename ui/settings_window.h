// The settings-style window: self-drawn rows on category pages (Preferences) or on one page
// that follows its content (field dialogs), with OK and Cancel in a footer.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Row kinds.
enum PrefKind : int { kPrefHeading = 0, kPrefChoice = 1, kPrefCheck = 2, kPrefText = 3, kPrefNote = 4, kPrefButton = 5 };

struct PrefItem {
  int category = 0;
  int kind = kPrefHeading;
  std::wstring label;             // a heading's title (empty: a card without title line); a button's caption
  int* value = nullptr;           // choice: selected option; check: 0 or 1; changed at once
  std::wstring* text = nullptr;   // text row: initial text; receives the edit's text on OK
  std::vector<std::wstring> options;
  RECT row{};                     // client pixels, set by the layout; a heading's title line
  RECT box{};                     // value box of a choice or text row, a button, a heading's card
  bool used = false;              // the button's action has run
  bool password = false;          // the text row hides what is typed
  HWND edit = nullptr;            // the text row's EDIT while the window exists
};

struct PrefState {
  std::vector<PrefItem>* items = nullptr;
  std::vector<std::wstring> categories;
  HWND hwnd = nullptr;
  HBRUSH editBrush = nullptr;
  int category = 0;
  int hotCategory = -1;
  int hotItem = -1;
  int hotButton = -1;  // 0 OK, 1 Cancel
  bool done = false;
  bool accepted = false;
  bool tracking = false;
  bool singlePage = false;
  std::wstring okText;  // empty: "OK"
  int contentBottom = 0;
  RECT catPane{};
  RECT okRect{};
  RECT cancelRect{};
};

// Shows the rows modally over the main window; true when accepted with OK or Enter. width is
// the client width in design pixels; category is the first page and, on return, the last.
bool RunPrefWindow(const wchar_t* title, std::vector<PrefItem>& items, const std::vector<std::wstring>& categories,
                   int& category, bool singlePage, const wchar_t* okText, int width);
LRESULT CALLBACK PrefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void PrefLayout(PrefState& s);
// The clickable row under the point, or -1; also the category row and footer button (-1 none).
int PrefHit(const PrefState& s, POINT pt, int& category, int& button);
RECT PrefCatRect(const PrefState& s, int i);
