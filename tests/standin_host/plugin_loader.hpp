// Loads a plug-in the way a host does and returns its entry point, or null.
// Native test builds load <dir>/<name>.so (built on the stand-in host) with
// dlopen; win32 builds load <dir>/<name>.mexw32 with LoadLibrary and look up
// the export _mexFunction.
#pragma once

#include "plugin_names.hpp"
#include "standin_host.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

inline MexEntry loadPlugin(std::string dir, const char* name) {
#ifdef _WIN32
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir; // a Unix path, seen from wine
    HMODULE module = LoadLibraryA((dir + "/" + name + ".mexw32").c_str());
    return module ? reinterpret_cast<MexEntry>(GetProcAddress(module, "_mexFunction")) : nullptr;
#else
    void* module = dlopen((dir + "/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<MexEntry>(dlsym(module, "mexFunction")) : nullptr;
#endif
}
