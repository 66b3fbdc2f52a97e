// SPDX-License-Identifier: MIT
// The reader DLL's entry function. The reader keeps no per-thread state, so the loader need not
// call it for every thread the host starts and ends: those notifications are turned off when
// the process attaches. Nothing else happens here; all work waits for the host's calls.
#if defined(_WIN32)

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

#endif
