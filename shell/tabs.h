// Document tabs: g_tabs owns every App, g_tab is the current one.
#pragma once

struct App;
App* BeginNewTab();
void SwitchTab(int index);
