// The Preferences window.
#pragma once

void ShowPreferences();
