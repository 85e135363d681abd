// STUB: replaced by the model work.
#include "assets/Alltypes.h"
Tmodel::Tmodel() = default;
void Tmodel::LoadFromFile(const std::string&) {}
void Tmodel::LoadFromText(const char*, std::size_t) {}
void Tmodel::Draw() const {}
