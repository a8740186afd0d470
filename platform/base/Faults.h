#pragma once
// Switches that make a named platform call fail, so tests can drive every
// failure path of the system through the real code. The names are the
// calls' own ("timeSetEvent", "CreateThread", "DirectDrawCreate",
// "CreateWindowEx", "CreateStatusWindow", "RegCreateKeyEx", ...); each
// implementation asks CallFails(name) before doing its work.

#include <string_view>

namespace platform {

void SetCallFails(std::string_view call, bool fails);
bool CallFails(std::string_view call);
// Clears every switch (tests call this in their fixture's teardown).
void ClearCallFailures();

}  // namespace platform
