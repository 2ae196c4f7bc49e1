// The current user's .pdf default on Windows 7 and older, where a program may set it itself: set for
// VarnelDesk with the user's earlier choice kept, and put back at the removal. Registry calls only (no other
// part of the program), so that Uninstall, which removes the registrations itself when VarnelDesk cannot,
// can build this file too.
#pragma once
#include <windows.h>

// Vista and Windows 7 and older: the versions where a program may set the .pdf default itself.
bool IsOldWindows(unsigned major, unsigned minor);
// The running Windows through RtlGetVersion; a missing or failing call counts as current Windows.
bool RunningOnOldWindows();

// Makes VarnelDesk's document type the .pdf default and deletes the user's choice key (only when it has no
// subkeys). Another program's value in either place is kept first under kEarlierPdfChoiceKey; when it cannot
// be kept, nothing more is changed. A value that is missing or names VarnelDesk leaves what an earlier
// registration kept.
void MakePdfDefault();
// Undoes MakePdfDefault where nothing newer took VarnelDesk's place: a .pdf default still naming VarnelDesk
// gets the kept value back (or is removed when none was kept); on old Windows the kept user's choice comes
// back when there is none now or it names VarnelDesk (newer Windows reject a choice written by a program).
// Then the kept values are deleted. `classesView` names the registry view of the user's classes (0: the
// program's own).
void RestorePdfDefault(bool oldWindows, REGSAM classesView = 0);
