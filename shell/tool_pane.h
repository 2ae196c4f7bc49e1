// The tool pane's contents, built by the window layout.
#pragma once

// Adds the pane's heading, its rows and, in the Comment tab, the comments list; sets App::paneH.
void LayoutToolPane();
