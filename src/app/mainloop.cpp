// STUB
#include "app/mainloop.h"
bool RunIdleFrame() { return true; }
void RunMainLoop() {}
int ProgramMain() { return 0; }
std::string UnhandledErrorText(const char*, const std::string&, std::uint32_t, const std::string&) { return {}; }
