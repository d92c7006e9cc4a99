// The video window: where the picture of the current graph is shown inside the main window,
// how it is placed and cropped as the window, the aspect mode and the overscan margins change,
// and how the parts the picture does not cover are painted. UI thread only.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

#include "app/video_geometry.h"

struct IVMRWindowlessControl;
struct IVMRWindowlessControl9;

// Process-wide values of the picture (one video window at a time).
extern HWND g_VideoWindow;
extern IVMRWindowlessControl* g_Vmr7Windowless;   // renderer types 3 and 4
extern IVMRWindowlessControl9* g_Vmr9Windowless;  // renderer type 6
extern COLORREF g_ColourKey;                      // the overlay colour key (types 1, 2, 5, 8)
constexpr COLORREF kBackgroundColour = 0x000000;  // the border bands and the renderers' borders
constexpr COLORREF kNoPictureColour = 0xFF0000;   // the picture's place while no player runs

constexpr wchar_t kVideoWindowClass[] = L"VMRWindowClass";
constexpr wchar_t kVideoWindowTitle[] = L"VMR Window";
// The class's icon, from the program's resources.
constexpr int kVideoWindowIcon = 106;

// Registers "VMRWindowClass" (a second registration fails harmlessly) and creates the "VMR
// Window" as a child of the owner; null on failure.
HWND CreateVideoWindow(HWND owner);
LRESULT CALLBACK VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Subclass procedure of the overlay mixer's window: paints it with the colour key.
LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Subclasses the overlay mixer's window with OverlayWindowProc.
void SubclassOverlayWindow(HWND window);

// The main window's client area less the control panel (none in full screen), and that strip.
void GetVideoArea(RECT* area);
void GetStatusBarArea(RECT* area);
// RECT forms of the placement arithmetic.
void FitAspectRect(RECT* out, const RECT& area, int32_t aspectX, int32_t aspectY);
// The overscan margins of the options.
OverscanMargins CurrentOverscan();

// Place the current graph's video window, and the picture inside it.
void PlaceVideoWindow();
void UpdateVideoPosition();
