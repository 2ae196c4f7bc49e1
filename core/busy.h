// The busy count: above zero while a document loads, a rewrite runs or a modal loop waits. Work that
// opens documents (open requests, the spool pickup) waits for the main loop while it is raised.
#pragma once

extern int g_busy;

struct BusyScope {
  BusyScope() { ++g_busy; }
  ~BusyScope() { --g_busy; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};
