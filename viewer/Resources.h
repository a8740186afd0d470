#pragma once
// The viewer's resources as data: the menu "ZOLTV_DEVUVE" and dialog 103
// "Video Input Size", registered under the program's module.

#include "platform/ui/Resources.h"

namespace viewer {

inline constexpr char MenuName[] = "ZOLTV_DEVUVE";

// The resources, built once; they live for the whole process.
const platform::ModuleResources& ViewerResources();

// Registers the resources under the module. Safe to call more than once.
void RegisterViewerResources(platform::HMODULE module);

}  // namespace viewer
