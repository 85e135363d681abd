// Win32 backend, the game controllers' one outside call: XInput's state reader, looked
// up in the system's XInput library at the first read. A test puts a reader of its own in
// its place (and a null reader: no XInput, no pads).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <xinput.h>

namespace plat::win32 {

using PadStateReader = DWORD(WINAPI*)(DWORD user, XINPUT_STATE* state);
void UsePadStateReader(PadStateReader reader);

}  // namespace plat::win32
