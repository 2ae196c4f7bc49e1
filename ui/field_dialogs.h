// Field dialogs: a short form bound to the caller's variables, shown as one settings-style page.
#pragma once
#include <string>
#include <vector>

struct DlgField {
  int kind = 0;  // 0 heading, 1 text, 2 checkbox, 3 choice, 4 note, 5 password
  std::wstring label;
  std::wstring* text = nullptr;  // text or password field: shown first, replaced on OK
  int* value = nullptr;          // checkbox 0 or 1, choice index: shown first, replaced on OK
  std::vector<std::wstring> options;
};

// True when the form was confirmed with OK or Enter; only then are the caller's variables
// changed. A null okText keeps "OK"; the client width is max(width, 490) + 90 design pixels.
// In quiet mode it returns true at once without showing anything.
bool FieldsDialog(const wchar_t* title, std::vector<DlgField>& fields, const wchar_t* okText, int width);
