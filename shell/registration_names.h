// The fixed names of VarnelDesk's registrations under the current user. The program writes and removes
// them; the uninstaller removes them itself when the program is gone.
#pragma once

inline constexpr wchar_t kDocProgId[] = L"VarnelDesk.Document";
inline constexpr wchar_t kAddinClsid[] = L"{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}";
inline constexpr wchar_t kAddinProgId[] = L"VarnelDesk.OfficeAddin";
inline constexpr wchar_t kConvertVerb[] = L"VarnelDesk.Convert";
inline constexpr const wchar_t* const kOfficeApps[] = {L"Word", L"PowerPoint", L"Excel"};
// The file types whose right-click menu gets the convert verb.
inline constexpr const wchar_t* const kConvertTypes[] = {L".doc", L".docx", L".xls", L".xlsx", L".ppt", L".pptx", L".rtf",
                                                         L".png", L".jpg", L".jpeg", L".bmp", L".gif", L".tif"};
// The .pdf default on old Windows: the extension's key, the user's choice and where their values of before
// VarnelDesk became the default are kept until the removal puts them back (values "Default" and
// "UserChoice", each with its own type and bytes).
inline constexpr wchar_t kPdfClassKey[] = L"Software\\Classes\\.pdf";
inline constexpr wchar_t kPdfUserChoiceKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice";
inline constexpr wchar_t kEarlierPdfChoiceKey[] = L"Software\\VarnelDesk\\EarlierPdfChoice";
// The registration options end with the sum of these for the registrations that did not happen; 0 when all did.
inline constexpr int kRegFailedDefault = 1, kRegFailedAddin = 2, kRegFailedCtx = 4, kRegFailedRemoval = 8;
