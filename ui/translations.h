#pragma once
// Interface language. Every interface text is written in Thai in the code and
// shown through T(); translations.cpp holds the table and tells how to find a key.

#include <span>

// True while the interface is English; English until the settings are applied.
extern bool g_en;

// The English text of a Thai interface text while g_en is set. Otherwise, and for
// a text that is not in the table, the argument itself. The result stays valid for
// the life of the process (or of the caller's string when it is returned as given).
const wchar_t* T(const wchar_t* text);

// Language rule of the setting: 0 English; 1 the Windows display language (Thai
// when its primary language is Thai, else English); 2 or any other value Thai.
bool LangIsEnglish(int langSet, unsigned short uiLanguage);
// The same with the user's Windows display language.
bool LangIsEnglish(int langSet);

// Sets g_en from the language setting and, once the main window exists, refreshes
// the find box hint and the window title.
void ApplyLang();

// One line of the table: the Thai key and its English text.
struct TrRow {
    const wchar_t* th;
    const wchar_t* en;
};

// Every line of the table in its written order, repeated keys included.
std::span<const TrRow> TranslationRows();
