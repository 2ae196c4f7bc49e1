// Keyboard handling of the main window.
#pragma once

bool OnKey(unsigned vk);
