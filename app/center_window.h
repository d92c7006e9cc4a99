#pragma once

#include <windows.h>

// Centres a dialog on its parent (the desktop when it has none); child windows stay put.
void CenterWindow(HWND window);
