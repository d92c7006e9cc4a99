/*
 * Defines the shared hook table, with every entry null at first.
 */
#include "ui/ui_hooks.h"

UiHooks g_UiHooks = {};
