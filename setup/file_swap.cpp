// Replacing the program files as one set, and bringing a folder back to one set after an interruption.
//
// Order of a replacement: every new file written complete as "<name>.<tag>.new"; every old file checked;
// the journal written (the tag and a line end, flushed); each old file renamed to "<name>.<tag>.old",
// then each new file renamed to its name; the journal deleted; the old files deleted. While the journal
// names a tag, every new file of that tag is complete, so moving the remaining ones in always gives the
// whole new set. Without a complete journal no program file has been moved yet, or all have.
#include "setup/setup.h"
#include <cwchar>

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes a new file complete; returns 0, or the system's error code of the step that failed.
DWORD WriteWholeFile(const std::wstring& path, const void* data, size_t size) {
  if (!data || size == 0 || size > MAXDWORD) return ERROR_RESOURCE_DATA_NOT_FOUND;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0, error = 0;
  if (!WriteFile(f, data, static_cast<DWORD>(size), &written, nullptr)) error = GetLastError();
  else if (written != size) error = ERROR_HANDLE_DISK_FULL;  // the disk took no more
  if (!FlushFileBuffers(f) && !error) error = GetLastError();
  CloseHandle(f);
  if (error) DeleteFileW(path.c_str());
  return error;
}

std::wstring NewTag() {
  return std::wstring(kSetupTagMarker) + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount());
}

// The tag a complete journal names; empty when the journal is missing or was not written to its end.
std::wstring JournalTag(const std::wstring& journal) {
  HANDLE f = CreateFileW(journal.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return L"";
  char buf[128] = {};
  DWORD got = 0;
  bool read = ReadFile(f, buf, sizeof(buf) - 1, &got, nullptr) != FALSE;
  CloseHandle(f);
  std::string text(buf, read ? got : 0);
  if (text.size() < 3 || text.compare(text.size() - 2, 2, "\r\n") != 0) return L"";
  std::wstring tag(text.begin(), text.end() - 2);
  // A tag is what a temporary file's name carries between the payload name and ".new".
  return IsSetupLeftover(std::wstring(L"pdfium.dll.") + tag + L".new") ? tag : L"";
}

DWORD WriteJournal(const std::wstring& journal, const std::wstring& tag) {
  std::string text(tag.begin(), tag.end());
  text += "\r\n";
  DeleteFileW(journal.c_str());
  return WriteWholeFile(journal, text.data(), text.size());
}

// Why a file could not be moved or deleted: what keeps it from being replaced now, else the error of the call.
FileIssue Blocked(const std::wstring& path, DWORD error) {
  FileBlock block = ReplaceBlock(path);
  return block == FileBlock::None || block == FileBlock::Failed ? IssueOfError(path, error) : FileIssue{path, block};
}

void DeleteAll(const std::vector<std::wstring>& paths) {
  for (const std::wstring& p : paths) DeleteFileW(p.c_str());
}

}  // namespace

bool TidyInstallFolder(const std::wstring& dir, FileIssue& blocked, const std::wstring& keep) {
  const std::wstring journal = SwapJournalPath(dir);
  const std::wstring tag = JournalTag(journal);
  if (!tag.empty()) {
    // The new files of the journal's tag still to move in, with their targets.
    std::vector<std::pair<std::wstring, std::wstring>> moves;
    for (const std::wstring& path : SetupLeftovers(dir)) {
      std::wstring name = path.substr(dir.size() + 1);
      std::wstring target = SetupLeftoverTarget(name);
      if (_wcsicmp(name.c_str(), (target + L"." + tag + L".new").c_str()) == 0 &&
          _wcsicmp((dir + L"\\" + target).c_str(), keep.c_str()) != 0)
        moves.push_back({path, dir + L"\\" + target});
    }
    for (const auto& m : moves) {
      FileBlock block = ReplaceBlock(m.second);
      if (block != FileBlock::None) {
        blocked = {m.second, block};
        return false;
      }
    }
    for (const auto& m : moves) {
      if (!MoveFileExW(m.first.c_str(), m.second.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        blocked = Blocked(m.second, GetLastError());
        return false;
      }
    }
  }
  if (Exists(journal) && !DeleteFileW(journal.c_str())) {
    blocked = Blocked(journal, GetLastError());
    return false;
  }
  // One whole set is in place: the rest of Setup's temporary files go (one still held stays for next time).
  DeleteAll(SetupLeftovers(dir));
  return true;
}

bool WritePayload(const std::wstring& dir, const std::vector<PayloadFile>& files, FileIssue& failed,
                  void (*progress)(int done)) {
  const std::wstring tag = NewTag(), journal = SwapJournalPath(dir);
  std::vector<std::wstring> targets, fresh, aside;
  for (const PayloadFile& f : files) {
    targets.push_back(dir + L"\\" + f.name);
    fresh.push_back(dir + L"\\" + f.name + L"." + tag + L".new");
    aside.push_back(dir + L"\\" + f.name + L"." + tag + L".old");
  }
  // 1. Every new file complete beside its target.
  for (size_t i = 0; i < files.size(); ++i) {
    if (DWORD error = WriteWholeFile(fresh[i], files[i].data, files[i].size)) {
      failed = IssueOfError(targets[i], error);
      DeleteAll(fresh);
      return false;
    }
    if (progress) progress(static_cast<int>(i) + 1);
  }
  // 2. Every old file replaceable.
  for (size_t i = 0; i < files.size(); ++i) {
    FileBlock block = ReplaceBlock(targets[i]);
    if (block != FileBlock::None) {
      failed = {targets[i], block};
      DeleteAll(fresh);
      return false;
    }
  }
  // 3. The journal, then the old files aside and the new ones in.
  if (DWORD error = WriteJournal(journal, tag)) {
    failed = IssueOfError(journal, error);
    DeleteAll(fresh);
    return false;
  }
  std::vector<std::pair<std::wstring, std::wstring>> done;
  auto move = [&](const std::wstring& from, const std::wstring& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    done.push_back({from, to});
    return true;
  };
  bool moved = true;
  for (size_t i = 0; i < files.size() && moved; ++i) {
    if (Exists(targets[i]) && !move(targets[i], aside[i])) {
      failed = Blocked(targets[i], GetLastError());
      moved = false;
    }
  }
  for (size_t i = 0; i < files.size() && moved; ++i) {
    if (!move(fresh[i], targets[i])) {
      failed = Blocked(targets[i], GetLastError());
      moved = false;
    }
  }
  if (!moved) {
    // Each rename undone in reverse order passes back through the states above; when one cannot be
    // undone, the remaining new files go in instead, or the journal stays for the next Setup.
    bool undone = true;
    for (size_t i = done.size(); i-- > 0 && undone;)
      undone = MoveFileExW(done[i].second.c_str(), done[i].first.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    FileIssue ignored;
    if (undone) {
      DeleteFileW(journal.c_str());
      DeleteAll(fresh);
    } else {
      TidyInstallFolder(dir, ignored);
    }
    return false;
  }
  // 4. The new set is whole: the journal goes, then the old files.
  DeleteFileW(journal.c_str());
  DeleteAll(aside);
  return true;
}
