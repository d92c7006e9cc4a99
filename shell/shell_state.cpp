/*
 * Defines the shared shell state; the aspect starts as the picture's own.
 */
#include "shell/shell_state.h"

ShellState g_Shell = {};
int g_AspectMode = 0;
