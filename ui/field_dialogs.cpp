/*
 * Turns a list of fields into the rows of one settings page, runs it on local copies of the values
 * and writes them back only after confirmation.
 */
#include "ui/field_dialogs.h"
#include "core/app.h"
#include "ui/settings_window.h"
#include <algorithm>

bool FieldsDialog(const wchar_t* title, std::vector<DlgField>& fields, const wchar_t* okText, int width) {
  if (g_quiet) return true;
  static const unsigned char kKinds[5] = {kPrefHeading, kPrefText, kPrefCheck, kPrefChoice, kPrefNote};
  // The rows keep pointers into values and texts, so both get their full size here and must not
  // grow before the window returns.
  std::vector<int> values(fields.size(), 0);
  std::vector<std::wstring> texts(fields.size());
  std::vector<PrefItem> rows;
  rows.reserve(fields.size() + 1);
  if (fields.empty() || fields.front().kind != 0) rows.push_back(PrefItem{});
  for (size_t i = 0; i < fields.size(); ++i) {
    const DlgField& f = fields[i];
    if (f.value) values[i] = *f.value;
    if (f.text) texts[i] = *f.text;
    PrefItem it;
    it.kind = f.kind >= 0 && f.kind <= 4 ? kKinds[f.kind] : kPrefText;
    it.label = f.label;
    it.options = f.options;
    // Kind 5 lies outside kKinds, so a password becomes a kPrefText row with this flag set.
    it.password = f.kind == 5;
    it.value = f.value ? &values[i] : nullptr;
    it.text = f.text ? &texts[i] : nullptr;
    rows.push_back(std::move(it));
  }
  int category = 0;
  bool ok = RunPrefWindow(title, rows, {}, category, true, okText, std::max(width, 490) + 90);
  if (!ok) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].value) *fields[i].value = values[i];
    if (fields[i].text) *fields[i].text = texts[i];
  }
  return true;
}
