// The program entry: everything happens in the program body.
#include "app/mainloop.h"

int main() { return ProgramMain(); }
