// Loads a plug-in the way its host does and returns its entry points, or null.
// The file is <dir>/<name><suffix>, with the first suffix of this platform's
// list that exists: on Linux .so (built on the stand-in host) or .mexa64,
// loaded with dlopen; on Windows .mexw32 (entry _mexFunction) or .mexw64
// (entry mexFunction), loaded with LoadLibrary.
#pragma once

#include "plugin_names.hpp"
#include "standin_host.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

typedef void (*MexApiVersionQuery)(unsigned int* built_by_rel, unsigned int* target_api_ver);

struct LoadedPlugin {
    MexEntry entry;
    MexApiVersionQuery requiredApiVersion; // null where the file does not define it
    std::string file;
};

inline LoadedPlugin openPlugin(std::string dir, const char* name) {
#ifdef _WIN32
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir; // a Unix path, seen from wine
#ifdef _WIN64
    const std::string file = dir + "/" + name + ".mexw64";
    const char* entryName = "mexFunction";
#else
    const std::string file = dir + "/" + name + ".mexw32";
    const char* entryName = "_mexFunction";
#endif
    HMODULE module = LoadLibraryA(file.c_str());
    if (!module) return {nullptr, nullptr, file};
    return {reinterpret_cast<MexEntry>(GetProcAddress(module, entryName)),
            reinterpret_cast<MexApiVersionQuery>(GetProcAddress(module, "mexfilerequiredapiversion")), file};
#else
    std::string file = dir + "/" + name + ".so";
    if (access(file.c_str(), F_OK) != 0) file = dir + "/" + name + ".mexa64";
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return {nullptr, nullptr, file};
    return {reinterpret_cast<MexEntry>(dlsym(module, "mexFunction")),
            reinterpret_cast<MexApiVersionQuery>(dlsym(module, "mexfilerequiredapiversion")), file};
#endif
}

inline MexEntry loadPlugin(const std::string& dir, const char* name) { return openPlugin(dir, name).entry; }
