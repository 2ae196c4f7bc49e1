/*
 * Checks a table that pairs Thai keys with English texts, the lookup T() over it, the rule that
 * picks a language, and ApplyLang, which puts the pick into effect. The table tests walk
 * TranslationRows() and compare it with row numbers and texts fixed here, so inserting or moving a
 * row means renumbering these constants. T() depends on the global g_en, which the fixtures save
 * and restore around each of their tests. For ApplyLang, the App* functions return the shell
 * variables, SetDirty logs its argument, and a hidden window records the cue banner. A test
 * therefore sets the shell variables first, calls ApplyLang, then reads g_en, g_cue and
 * setDirtyCalls.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/lang_shell.h"
#include "ui/translations.h"

// Stand-ins for the main-window state that ApplyLang reads.
namespace shell {
int langSet = 0;
HWND mainWnd = nullptr;
HWND findBox = nullptr;
bool tabDirty = false;
// Arguments of SetDirty in call order, so a test can check both how often it was called and with
// what.
std::vector<bool> setDirtyCalls;
}  // namespace shell

// Defined outside the unnamed namespace below, because code in other translation units can link
// only to functions with external linkage.
int AppLangSet() { return shell::langSet; }
HWND AppMainWindow() { return shell::mainWnd; }
HWND AppFindBox() { return shell::findBox; }
bool AppTabDirty() { return shell::tabDirty; }
// Only records the call and leaves tabDirty alone, so a test's input is not altered by the code it
// exercises.
void SetDirty(bool d) { shell::setDirtyCalls.push_back(d); }

namespace {

constexpr int kRowCount = 619;
// Each of the 10 repeats listed below adds a row but no new key: 619 - 10 = 609. Adding a row
// changes kRowCount, and also either this count or kRepeats.
constexpr int kDistinctKeys = 609;

// Later row -> earlier row carrying the same Thai key (1-based row numbers).
const std::map<int, int> kRepeats = {
    {264, 131}, {297, 200}, {331, 222}, {457, 295}, {461, 77},
    {469, 52},  {472, 213}, {474, 288}, {495, 217}, {548, 386},
};

struct RowCase {
    int row;             // 1-based
    const wchar_t* th;   // null where the key's wording is ours
    const wchar_t* en;
};

// Every fixed key, plus rows whose blanks or characters are easy to get wrong.
const RowCase kRowCases[] = {
    {1, nullptr, L"Menu"},
    {7, nullptr, L"Find text"},
    {56, nullptr, L"System default"},
    {57, nullptr, L"System default"},
    {62, L"เปิด…\tCtrl+O", L"Open…\tCtrl+O"},
    {63, L"หน้าต่างใหม่\tCtrl+N", L"New window\tCtrl+N"},
    {64, L"บันทึก\tCtrl+S", L"Save\tCtrl+S"},
    {65, L"บันทึกเป็น…\tCtrl+Shift+S", L"Save as…\tCtrl+Shift+S"},
    {69, L"พิมพ์…\tCtrl+P", L"Print…\tCtrl+P"},
    {70, L"เลิกทำ\tCtrl+Z", L"Undo\tCtrl+Z"},
    {71, L"คัดลอกข้อความ\tCtrl+C", L"Copy text\tCtrl+C"},
    {72, L"ค้นหา…\tCtrl+F", L"Find…\tCtrl+F"},
    {84, L"ขยาย\tCtrl++", L"Zoom in\tCtrl++"},
    {85, L"ย่อ\tCtrl+-", L"Zoom out\tCtrl+-"},
    {131, nullptr, L"This document has no bookmarks"},
    {136, L"ใช้ลายเซ็นล่าสุดที่วาดไว้หรือไม่?\n(เลือก “ไม่” เพื่อวาดใหม่)",
     L"Use the last signature you drew?\n(Choose No to draw a new one)"},
    {138, nullptr, L"Delete page "},
    {139, nullptr, L" from the document?"},
    {140, L"ติดตั้งเครื่องพิมพ์ “VarnelDesk”?\n\nสั่งพิมพ์จาก Word, PowerPoint หรือโปรแกรมใดก็ได้มาที่เครื่องพิมพ์นี้ แล้วผลลัพธ์จะเปิดเป็น PDF ใน VarnelDesk (ต้องเปิดโปรแกรมนี้ค้างไว้)\nต้องใช้สิทธิ์ผู้ดูแลระบบ",
     L"Install the “VarnelDesk” printer?\n\nPrint from Word, PowerPoint or any other app to this printer and the result opens as a PDF in VarnelDesk (this app must be running).\nAdministrator rights are required."},
    {144, nullptr, L"No results for “"},
    {147, nullptr, L" file(s)"},
    {158, L"ลงทะเบียน VarnelDesk กับ Windows แล้ว\n\nWindows 8/10/11 ให้ผู้ใช้เป็นคนยืนยันเอง: ในหน้าตั้งค่าที่จะเปิดขึ้น ค้นหา .pdf แล้วเลือก VarnelDesk\n(หรือคลิกขวาที่ไฟล์ PDF เลือก เปิดด้วย, เลือกแอปอื่น, VarnelDesk แล้วกด เสมอ)",
     L"VarnelDesk is now registered with Windows.\n\nWindows 8/10/11 requires you to confirm the choice yourself: in the Settings page that opens next, search for .pdf and pick VarnelDesk\n(or right-click a PDF file, choose Open with, Choose another app, VarnelDesk, then Always)."},
    {161, L"เปิดไฟล์ไม่ได้:\n", L"Cannot open the file:\n"},
    {162, L"ไฟล์นี้ไม่ใช่ PDF ที่ถูกต้อง หรือไฟล์เสียหาย:\n",
     L"This is not a valid PDF, or the file is damaged:\n"},
    {163, L"บันทึกไฟล์ไม่สำเร็จ:\n", L"Could not save the file:\n"},
    {172, L"\n(ไฟล์ Office ต้องมี Microsoft Office ในเครื่อง)",
     L"\n(Office files need Microsoft Office installed)"},
    {213, L"ฟอนต์", L"Fonts"},
    {254, L"เลือกทุกหน้า\tCtrl+A", L"Select all pages\tCtrl+A"},
    {264, nullptr, L"This document has no bookmarks"},
    {273, L"โหมดเต็มจอ\tF11", L"Full screen\tF11"},
    {274, L"ออกจากโหมดเต็มจอ\tEsc", L"Exit full screen\tEsc"},
    {276, L"ลบสิ่งที่เลือก\tDelete", L"Delete selection\tDelete"},
    {279, L"คุณสมบัติเอกสาร…\tCtrl+D", L"Document properties…\tCtrl+D"},
    {343, nullptr,
     L"Use <page> page number, <pages> page count, <date> date, <file> file name"},
    {364, L"การตั้งค่า…\tCtrl+K", L"Preferences…\tCtrl+K"},
    {374, L"ตั้งรหัสผ่านแล้ว ไฟล์จะถูกเข้ารหัสเมื่อกดบันทึก\n\nโปรดจำรหัสผ่านให้ดี หากลืมจะเปิดไฟล์นี้ไม่ได้อีก",
     L"Password set. The file will be encrypted when you save.\n\nKeep the password safe: without it this file cannot be opened again."},
    {386, L"ลดขนาด", L"Reduce"},
    {390, nullptr, L"  to  "},
    {420, nullptr, L" page(s)?"},
    {424, L"ปกปิดข้อมูลแล้ว ข้อมูลเดิมใต้แถบดำถูกลบออกจากเอกสาร\n\nกดบันทึกเพื่อเขียนลงไฟล์ (แนะนำให้ใช้ บันทึกเป็น เพื่อเก็บไฟล์ต้นฉบับไว้)",
     L"Redaction applied. The original content under the black bars was removed from the document.\n\nSave to write the file (Save As is recommended so the original file is kept)."},
    {472, L"ฟอนต์", L"Font"},
    {505, L"ปิดแท็บ\tCtrl+W", L"Close tab\tCtrl+W"},
    {548, L"ลดขนาด", L"Smaller"},
    {551, L"ไม่พบไฟล์ add-in ข้างตัวโปรแกรม:\n",
     L"The add-in file is missing next to the program:\n"},
    {557, nullptr, L"-page-"},
    {617, nullptr,
     L"No font on this computer has some of the characters of this text, so it would show as empty boxes. The page "
     L"was left unchanged"},
};

// Each entry starts with the tab that separates a menu label from its shortcut, so it can be
// compared directly with the tail of a key cut at its tab.
const std::wstring_view kAccelerators[] = {
    L"\tCtrl+O", L"\tCtrl+N", L"\tCtrl+S", L"\tCtrl+Shift+S", L"\tCtrl+P", L"\tCtrl+Z",
    L"\tCtrl+C", L"\tCtrl+F", L"\tCtrl++", L"\tCtrl+-", L"\tCtrl+A", L"\tF11",
    L"\tEsc",    L"\tDelete", L"\tCtrl+D", L"\tCtrl+K", L"\tCtrl+W",
};

// Only a space counts. A text that starts with a line break, such as row 172, is not blank at the
// front; line breaks are compared by count instead.
bool IsBlank(wchar_t c) { return c == L' '; }

// The comparison yields a bool, which adds 1 for a match and 0 otherwise; an empty view gives 0.
int CountOf(std::wstring_view s, wchar_t c) {
    int n = 0;
    for (wchar_t x : s)
        n += x == c;
    return n;
}

// Tests assign g_en directly. Restoring it in TearDown, which also runs after a failed assertion,
// keeps one test's language from leaking into the next.
class Translations : public ::testing::Test {
protected:
    void SetUp() override { saved_ = g_en; }
    void TearDown() override { g_en = saved_; }
    bool saved_ = true;
};

TEST_F(Translations, TableHasEveryRowAndDistinctKeyCount) {
    auto rows = TranslationRows();
    ASSERT_EQ(static_cast<int>(rows.size()), kRowCount);
    std::unordered_set<std::wstring> keys;
    for (const TrRow& r : rows) {
        // ASSERT rather than EXPECT: the lines below read the first character and build a wstring,
        // and both need a non-null pointer.
        ASSERT_NE(r.th, nullptr);
        ASSERT_NE(r.en, nullptr);
        EXPECT_NE(r.th[0], L'\0');
        EXPECT_NE(r.en[0], L'\0');
        keys.insert(r.th);
    }
    EXPECT_EQ(static_cast<int>(keys.size()), kDistinctKeys);
}

TEST_F(Translations, OnlyTheListedKeysRepeat) {
    auto rows = TranslationRows();
    std::unordered_map<std::wstring, int> firstRow;
    std::map<int, int> repeats;
    for (size_t i = 0; i < rows.size(); ++i) {
        // try_emplace keeps the first row number when the key is already present, so a third
        // occurrence would also map to the first row, not to the second. For example, row 472
        // finds its key stored with 213 and records {472, 213}. Keys are held as wstring so that
        // they match by content rather than by pointer.
        auto [it, inserted] = firstRow.try_emplace(rows[i].th, static_cast<int>(i) + 1);
        if (!inserted)
            repeats[static_cast<int>(i) + 1] = it->second;
    }
    EXPECT_EQ(repeats, kRepeats);
}

TEST_F(Translations, RowsHoldTheirFixedTexts) {
    auto rows = TranslationRows();
    // Stops the test on a wrong size, since the loop indexes rows by fixed numbers, the highest
    // being 617.
    ASSERT_EQ(static_cast<int>(rows.size()), kRowCount);
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.row);
        const TrRow& r = rows[c.row - 1];
        EXPECT_STREQ(r.en, c.en);
        if (c.th) {
            EXPECT_STREQ(r.th, c.th);
        }
    }
}

// Keys and English texts share their shape: accelerators, line breaks and the
// blanks at the ends of fragments that callers join with other text.
TEST_F(Translations, KeysKeepTheShapeOfTheirEnglish) {
    int withAccelerator = 0, withLineBreak = 0;
    for (const TrRow& r : TranslationRows()) {
        std::wstring_view th = r.th, en = r.en;
        SCOPED_TRACE(r.en);
        // front() and back() below are undefined on an empty view, so an empty text ends the test
        // here.
        ASSERT_FALSE(th.empty() || en.empty());
        size_t tab = th.find(L'\t');
        if (tab != std::wstring_view::npos) {
            ++withAccelerator;
            // Runs from the tab to the end of the key. For row 62 it is "\tCtrl+O", which must
            // also end the English text and appear in kAccelerators.
            std::wstring_view acc = th.substr(tab);
            EXPECT_TRUE(en.ends_with(acc));
            bool known = false;
            for (auto a : kAccelerators)
                known |= acc == a;
            EXPECT_TRUE(known);
        }
        // Also covers rows whose key has no tab, where the block above is skipped: a tab found
        // only in the English text fails here.
        EXPECT_EQ(CountOf(th, L'\t'), CountOf(en, L'\t'));
        EXPECT_EQ(CountOf(th, L'\n'), CountOf(en, L'\n'));
        // Counts rows, not breaks: row 140 has three line breaks and adds 1.
        withLineBreak += CountOf(en, L'\n') > 0;
        // Checks whether there is a blank at each end, not how many. Losing the one at the end of
        // "Delete page " would glue the text to whatever a caller appends.
        EXPECT_EQ(IsBlank(th.front()), IsBlank(en.front()));
        EXPECT_EQ(IsBlank(th.back()), IsBlank(en.back()));
    }
    EXPECT_EQ(withAccelerator, 17);
    EXPECT_EQ(withLineBreak, 19);
}

TEST_F(Translations, EnglishGivesTheFirstTextOfEachKey) {
    g_en = true;
    auto rows = TranslationRows();
    std::unordered_map<std::wstring, const wchar_t*> first;
    for (const TrRow& r : rows)
        first.try_emplace(r.th, r.en);
    // EXPECT_EQ on two wchar_t pointers compares addresses, so T() must return the very pointer
    // stored in the first row with that key, not an equal text from elsewhere.
    for (const TrRow& r : rows)
        EXPECT_EQ(T(r.th), first[r.th]) << r.en;
    // Row 472 holds "Font" itself, but shares its key with row 213, whose "Fonts" wins. Likewise
    // row 548 holds "Smaller" and yields "Reduce" from row 386. The English text of a later repeat
    // is thus not reachable through T().
    EXPECT_STREQ(T(rows[472 - 1].th), L"Fonts");
    EXPECT_STREQ(T(rows[548 - 1].th), L"Reduce");
    EXPECT_STREQ(T(L"ฟอนต์"), L"Fonts");
    EXPECT_STREQ(T(L"ลดขนาด"), L"Reduce");
}

TEST_F(Translations, LookupComparesContentNotAddress) {
    g_en = true;
    // The wstring has its own buffer, so its address differs from the key pointer in the table and
    // only a comparison of characters can find it.
    std::wstring copy = L"บันทึก\tCtrl+S";
    EXPECT_STREQ(T(copy.c_str()), L"Save\tCtrl+S");
    std::wstring fragment = std::wstring(L"ต้องการลบหน้า") + L" ";
    EXPECT_STREQ(T(fragment.c_str()), L"Delete page ");
}

TEST_F(Translations, TextOutsideTheTableComesBackAsGiven) {
    g_en = true;
    const wchar_t* unknown[] = {
        L"Bookmarks",
        L"เปิด…",                // the key of the menu item is only the form with its accelerator
        L"เปิด…\tCtrl+O ",       // a trailing blank makes another text
        L" ต้องการลบหน้า ",
        L"",
    };
    // Pointer equality again: an unknown text comes back as the same pointer, even when empty, and
    // null comes back as null.
    for (const wchar_t* text : unknown)
        EXPECT_EQ(T(text), text);
    EXPECT_EQ(T(nullptr), nullptr);
}

// With g_en false even keys found in the table are returned unchanged, by address, because the key
// is itself the Thai text.
TEST_F(Translations, ThaiReturnsTheArgumentItself) {
    g_en = false;
    for (const TrRow& r : TranslationRows())
        EXPECT_EQ(T(r.th), r.th);
    const wchar_t* bookmarks = L"Bookmarks";
    EXPECT_EQ(T(bookmarks), bookmarks);
}

struct LangCase {
    int langSet;
    unsigned short uiLanguage;
    bool english;
};

// Setting 0 gives English whatever the UI language, 1 follows the UI language, and other values,
// including -1 and 100, give Thai. Under 1 only the primary language, the low 10 bits of the
// identifier, decides: Thai is 0x1E, so 0x041E and 0xFC1E are both Thai despite their different
// sublanguages.
TEST(LanguageRule, ChoosesEnglishOrThai) {
    const LangCase cases[] = {
        {0, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), true},
        {0, MAKELANGID(LANG_THAI, SUBLANG_THAI_THAILAND), true},
        {1, MAKELANGID(LANG_THAI, SUBLANG_THAI_THAILAND), false},
        {1, MAKELANGID(LANG_THAI, SUBLANG_NEUTRAL), false},
        {1, MAKELANGID(LANG_THAI, 0x02), false},
        {1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), true},
        {1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK), true},
        {1, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), true},
        {1, MAKELANGID(LANG_THAI, 0x3F), false},
        {1, 0x1F, true},                   // a neighbour of Thai is not Thai
        {2, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), false},
        {3, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), false},
        {-1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), false},
        {100, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), false},
    };
    for (const LangCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.langSet << " / 0x" << std::hex << c.uiLanguage);
        EXPECT_EQ(LangIsEnglish(c.langSet, c.uiLanguage), c.english);
    }
    EXPECT_TRUE(LangIsEnglish(0));
    EXPECT_FALSE(LangIsEnglish(2));
    EXPECT_FALSE(LangIsEnglish(3));
    // Without a second argument, setting 1 depends on the machine running the test, so the
    // expected value is computed from the same system call instead of being fixed.
    EXPECT_EQ(LangIsEnglish(1), PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_THAI);
}

// A window standing in for the find box; it records the cue banner it is given.
struct CueProbe {
    int calls = 0;
    WPARAM showFocused = 0;
    std::wstring text;
};
// Global because a window procedure is a plain callback with no access to the fixture; SetUp
// resets it before each test.
CueProbe g_cue;

LRESULT CALLBACK CueProbeProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == EM_SETCUEBANNER) {
        ++g_cue.calls;
        g_cue.showFocused = wp;
        // Copies the text, since the sender's pointer need not stay valid once the message has
        // been handled.
        g_cue.text = reinterpret_cast<const wchar_t*>(lp);
        return TRUE;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

class ApplyLanguage : public Translations {
protected:
    // The base SetUp runs first to save g_en before a test changes it; TearDown mirrors this by
    // calling the base last.
    void SetUp() override {
        Translations::SetUp();
        shell::langSet = 0;
        shell::mainWnd = shell::findBox = nullptr;
        shell::tabDirty = false;
        shell::setDirtyCalls.clear();
        g_cue = {};
    }
    void TearDown() override {
        if (probe_)
            DestroyWindow(probe_);
        shell::mainWnd = shell::findBox = nullptr;
        Translations::TearDown();
    }
    // One message-only window, never shown, plays both main window and find box. Messages other
    // than the cue banner go to DefWindowProcW. If creation fails, the assertion returns before
    // the shell handles are set.
    void OpenWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = CueProbeProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VarnelTestCueProbe";
        RegisterClassW(&wc);  // fails harmlessly when already registered
        probe_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(probe_, nullptr);
        shell::mainWnd = probe_;
        shell::findBox = probe_;
    }
    HWND probe_ = nullptr;
};

TEST_F(ApplyLanguage, WithoutMainWindowOnlySetsTheLanguage) {
    const std::pair<int, bool> cases[] = {{0, true}, {2, false}, {3, false}, {0, true}};
    for (auto [langSet, english] : cases) {
        shell::langSet = langSet;
        // Starts from the opposite value, so the check passes only if ApplyLang really writes
        // g_en.
        g_en = !english;
        ApplyLang();
        EXPECT_EQ(g_en, english) << langSet;
    }
    EXPECT_TRUE(shell::setDirtyCalls.empty());
    EXPECT_EQ(g_cue.calls, 0);
}

TEST_F(ApplyLanguage, WithMainWindowRefreshesHintAndTitle) {
    OpenWindow();
    shell::langSet = 0;
    shell::tabDirty = true;
    g_en = false;
    ApplyLang();
    EXPECT_TRUE(g_en);
    // No message loop runs here, so the banner must have been sent, not posted, to be counted by
    // the time ApplyLang returns.
    EXPECT_EQ(g_cue.calls, 1);
    EXPECT_EQ(g_cue.showFocused, 1u);
    EXPECT_EQ(g_cue.text, L"Find text");
    // SetDirty must receive the state AppTabDirty reports, so a language change leaves the tab's
    // dirty state as it was.
    EXPECT_EQ(shell::setDirtyCalls, std::vector<bool>{true});

    shell::langSet = 2;
    shell::tabDirty = false;
    ApplyLang();
    EXPECT_FALSE(g_en);
    // Counters and the log carry over from the first call: one more banner, and false appended
    // after true.
    EXPECT_EQ(g_cue.calls, 2);
    EXPECT_EQ(g_cue.text, L"ค้นหาข้อความ");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(shell::setDirtyCalls, (std::vector<bool>{true, false}));
}

}  // namespace
