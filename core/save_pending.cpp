// Stand-in for saving until core/save.cpp exists; remove it then.
#include <string>

bool SaveTo(const std::wstring&) { return false; }
