// The named line icons: path data on a 24 x 24 grid, parsed once and stroked at any size.
#include "ui/draw.h"

#include <map>
#include <utility>

namespace ui {
namespace {
// Stroked, never filled; round joins and caps.
const std::pair<const char*, const char*> kIcons[] = {
    {"open", "M3 6.5A1.5 1.5 0 0 1 4.5 5H10l2 2.5h7.5A1.5 1.5 0 0 1 21 9v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18zM3 10.5h18"},
    {"save", "M5 3.5h11.5l4 4V19a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 19V5A1.5 1.5 0 0 1 5 3.5zM7.5 3.5v5h8v-5M7 20.5V14h10v6.5"},
    {"print", "M7 8.5v-5h10v5M7 17H5a1.5 1.5 0 0 1-1.5-1.5V10A1.5 1.5 0 0 1 5 8.5h14a1.5 1.5 0 0 1 1.5 1.5v5.5A1.5 1.5 0 0 1 19 17h-2M7 14h10v6.5H7z"},
    {"up", "M6 15l6-6 6 6"},
    {"down", "M6 9l6 6 6-6"},
    {"minus", "M4 12a8 8 0 1 0 16 0a8 8 0 1 0-16 0M8 12h8"},
    {"plus", "M4 12a8 8 0 1 0 16 0a8 8 0 1 0-16 0M8 12h8M12 8v8"},
    {"rotate", "M20 12a8 8 0 1 1-2.34-5.66M13.66 6.34h4v-4"},
    {"rotl", "M4 12a8 8 0 1 0 2.34-5.66M10.34 6.34h-4v-4"},
    {"search", "M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13zM15.3 15.3L20 20"},
    {"text", "M5 5.5h14M12 5.5V19M9 19h6"},
    {"pen", "M15.5 4.5l4 4L9 19l-5 1 1-5zM13.5 6.5l4 4"},
    {"highlight", "M15 3.5l5 5-7.5 7.5-5-5zM7.5 11l-2.5 5.5 2.5 2.5 5.5-2.5M4 21h16"},
    {"image", "M5 4.5h14A1.5 1.5 0 0 1 20.5 6v12a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 18V6A1.5 1.5 0 0 1 5 4.5zM3.5 16l5-5 4.5 4.5 2.5-2.5 5 5M14 8.5a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0-3 0"},
    {"sign", "M3.5 15C5.5 11 7.5 7 9 7c1.5 0-1 8.5 1 8.5c1.5 0 2.5-5 4-5c1.5 0-.5 4 1.5 4c1 0 2-1.5 3-2.5M4 19.5h16"},
    {"merge", "M9 17H5.5A1.5 1.5 0 0 1 4 15.5v-11A1.5 1.5 0 0 1 5.5 3h7A1.5 1.5 0 0 1 14 4.5V7M10.5 7h8A1.5 1.5 0 0 1 20 8.5v11a1.5 1.5 0 0 1-1.5 1.5h-8A1.5 1.5 0 0 1 9 19.5v-11A1.5 1.5 0 0 1 10.5 7z"},
    {"split", "M5 4h4.5a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zM14.5 4H19a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1h-4.5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z"},
    {"pages", "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5"},
    {"create", "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5M12 11.5v6M9 14.5h6"},
    {"plug", "M9 3v4.5M15 3v4.5M6.5 7.5h11v3a5.5 5.5 0 0 1-11 0zM12 16v5"},
    {"undo", "M9 14L4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11"},
    {"close", "M6 6l12 12M18 6L6 18"},
    {"trash", "M4 6.5h16M9.5 6.5v-2a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v2M6 6.5l1 13a1.5 1.5 0 0 0 1.5 1.5h7a1.5 1.5 0 0 0 1.5-1.5l1-13M10 10.5V17M14 10.5V17"},
    {"thumbs", "M4 5.5A1.5 1.5 0 0 1 5.5 4h7A1.5 1.5 0 0 1 14 5.5v10a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 4 15.5zM10 8.5A1.5 1.5 0 0 1 11.5 7h7A1.5 1.5 0 0 1 20 8.5v10a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 0 0 1 10 18.5z"},
    {"fitw", "M3.5 5v14M20.5 5v14M7 12h10M9.5 9l-3 3 3 3M14.5 9l3 3-3 3"},
    {"fitp", "M7 3h10a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM12 7v10M9.5 9.5L12 7l2.5 2.5M9.5 14.5L12 17l2.5-2.5"},
    {"lock", "M6.5 10.5h11A1.5 1.5 0 0 1 19 12v7a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 5 19v-7a1.5 1.5 0 0 1 1.5-1.5zM8 10.5v-3a4 4 0 0 1 8 0v3M12 14.5V17"},
    {"number", "M7 3h10a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM10 17.5h4M11 14l1-.5v4"},
    {"water", "M12 3.5C10 6 6 10.5 6 14.5a6 6 0 0 0 12 0C18 10.5 14 6 12 3.5z"},
    {"word", "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5M8 11.5l1.5 6 2.5-5 2.5 5 1.5-6"},
    {"cursor", "M5.5 3.5v15l4-4 2.5 6 2.5-1-2.5-6h5.5z"},
    {"menu", "M4 6.5h16M4 12h16M4 17.5h16"},
    {"add", "M12 5v14M5 12h14"},
    {"sub", "M5 12h14"},
    {"check", "M5 12.5l4.5 4.5L19 7"},
    {"chev", "M9 6l6 6-6 6"},
    {"grid", "M4 4h6.5v6.5H4zM13.5 4H20v6.5h-6.5zM4 13.5h6.5V20H4zM13.5 13.5H20V20h-6.5z"},
    {"bookmark", "M6.5 3.5h11v17l-5.5-4-5.5 4z"},
    {"stamp", "M10 11.5v-2C10 8 9 7.5 9 6a3 3 0 0 1 6 0c0 1.5-1 2-1 3.5v2M5 13a1.5 1.5 0 0 1 1.5-1.5h11A1.5 1.5 0 0 1 19 13v3.5H5zM6.5 20h11"},
    {"crop", "M6 2.5V17a1 1 0 0 0 1 1h14.5M2.5 6H17a1 1 0 0 1 1 1v14.5"},
    {"headfoot", "M7 3h10a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM8.5 6.5h7M8.5 17.5h7M8.5 10.5h7M8.5 13.5h4"},
    {"gear", "M12 6.5a5.5 5.5 0 1 0 0 11a5.5 5.5 0 1 0 0-11zM12 10a2 2 0 1 0 0 4a2 2 0 1 0 0-4zM12 3.5v3M12 17.5v3M3.5 12h3M17.5 12h3M6 6l2.1 2.1M15.9 15.9L18 18M6 18l2.1-2.1M15.9 8.1L18 6"},
    {"redact", "M4 5h16v3H4zM4 10.5h10v3H4zM4 16h13v3H4z"},
    {"compare", "M12 3v18M4 6h5M4 10h5M4 14h5M4 18h5M15 6h5M15 10h5M15 14h5M15 18h5"},
    {"compress", "M12 3v6M9 6l3 3 3-3M12 21v-6M9 18l3-3 3 3M4 12h16"},
    {"link", "M9.5 8.5H7a3.5 3.5 0 0 0 0 7h2.5M14.5 8.5H17a3.5 3.5 0 0 1 0 7h-2.5M8.5 12h7"},
    {"hand", "M8 13V6a1.5 1.5 0 0 1 3 0v5M11 10.5v-6a1.5 1.5 0 0 1 3 0v6M14 10.5V6a1.5 1.5 0 0 1 3 0v7.5c0 4-2.5 7-6 7h-1c-2.5 0-4-1.3-5.2-3.3L3.5 14a1.4 1.4 0 0 1 2.3-1.6L8 15"},
    {"al", "M4 6h16M4 10h10M4 14h16M4 18h10"},
    {"ac", "M4 6h16M7 10h10M4 14h16M7 18h10"},
    {"ar", "M4 6h16M10 10h10M4 14h16M10 18h10"},
    {"aj", "M4 6h16M4 10h16M4 14h16M4 18h16"},
    {"note", "M5 4h14a1 1 0 0 1 1 1v9.5L14.5 20H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zM20 14.5h-4.5a1 1 0 0 0-1 1V20M8 8.5h8M8 12h5"},
    {"editobj", "M4 5h10M9 5v12M18 10.5l2 2-6 6-2.5.5.5-2.5z"},
    {"seal", "M12 3L14.76 5.35L18.36 5.64L18.65 9.24L21 12L18.65 14.76L18.36 18.36L14.76 18.65L12 21L9.24 18.65L5.64 18.36L5.35 14.76L3 12L5.35 9.24L5.64 5.64L9.24 5.35zM8.5 12l2.5 2.5 4.5-5"},
    {"sun", "M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"},
    {"moon", "M20 14.5A8.5 8.5 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z"},
    {"book", "M12 6.5C10 5 7 4.5 3.5 4.5v13.5c3.5 0 6.5.5 8.5 2c2-1.5 5-2 8.5-2V4.5C17 4.5 14 5 12 6.5zM12 6.5V20"},
};
}  // namespace

// An unknown name gives an empty string, not null, so the result can go to ParseSvgPath without a
// check. The pointers lead to string literals in kIcons and stay valid for the whole run; callers
// must not free them.
const char* IconData(const std::string& name) {
  // The table is built on the first call and then kept; later calls only search it.
  static const std::map<std::string, const char*> table = [] {
    std::map<std::string, const char*> t;
    // emplace keeps the row already present, so if a name were entered twice in kIcons the first
    // drawing would be used, while IconNames would list the name twice.
    for (const auto& [n, d] : kIcons) t.emplace(n, d);
    return t;
  }();
  auto it = table.find(name);
  return it == table.end() ? "" : it->second;
}

// Gives the names in the order of the rows in kIcons, not in the sorted order the map in IconData
// would give. The list is made once and returned by reference, so a caller may hold on to it.
const std::vector<std::string>& IconNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& icon : kIcons) v.push_back(icon.first);
    return v;
  }();
  return names;
}

// Strokes the icon into the square of the given size whose top left corner is x, y. The path is
// kept in grid units and the size enters through the transform alone, so one parsed path serves
// each size, colour and pen width.
void DrawIcon(HDC dc, const std::string& name, int x, int y, int size, Gdiplus::Color color, float penWidth) {
  // The paths are held by pointer and stay allocated until the process ends, so no GDI+ path is
  // destroyed by this map's own clean-up at exit. The map has no lock: call DrawIcon from one
  // thread.
  static std::map<std::string, Gdiplus::GraphicsPath*> cache;
  // Indexing adds a null entry for a new name, and because path is a reference, the assignment
  // below fills that entry directly. Taking a copy of the pointer here would leave the entry null
  // and parse the icon again at each drawing.
  Gdiplus::GraphicsPath*& path = cache[name];
  if (!path) {
    path = new Gdiplus::GraphicsPath();
    ParseSvgPath(IconData(name), *path);
  }
  // There is nothing to stroke without points. The empty path stays in the cache too, so a name
  // that yields none is not looked up and parsed again.
  if (path->GetPointCount() == 0) return;
  Gdiplus::Graphics g(dc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  // The order matters: GDI+ puts each new transform in front of the earlier ones, so points are
  // scaled first and then moved. With x = 100 and size = 17, grid position 12 lands at 100 + 12 *
  // 17 / 24 = 108.5. Swapping the two calls would scale x and y as well.
  g.TranslateTransform((float)x, (float)y);
  g.ScaleTransform(size / 24.0f, size / 24.0f);
  // The width is in grid units, because the transform scales the pen along with the path: 1.7 at
  // size 17 comes to about 1.2 pixels.
  Gdiplus::Pen pen(color, penWidth);
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  // Caps reach half the pen width beyond an open end: "sub" runs from 5 to 19, so a pen 2 wide
  // covers 4 to 20 on the grid. Drawings near the edge of the grid need that margin.
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
  g.DrawPath(&pen, path);
}
}  // namespace ui
