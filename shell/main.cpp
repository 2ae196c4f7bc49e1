/*
 * Hands the process entry point straight to AppMain, whose result becomes the exit code.
 */
#include "shell/startup.h"

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int show) { return AppMain(inst, show); }
