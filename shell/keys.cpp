#include "shell/keys.h"
#include "shell/commands.h"
#include <windows.h>

bool OnKey(unsigned vk) {
  switch (vk) {
    case VK_NEXT: Command(1008, -1); return true;
    case VK_PRIOR: Command(1007, -1); return true;
    default: return false;
  }
}
