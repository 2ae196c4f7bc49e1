// The About window.
#pragma once

void ShowAbout();
