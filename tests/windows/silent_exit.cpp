// A program that ends at once with the status it is given, printing nothing,
// as a crash or the loader ends one: the runner under Wine must say how it
// ended. The status is a Windows one (ExitProcess), e.g. 0xC0000005.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ExitProcess(argc > 1 ? static_cast<UINT>(std::strtoul(argv[1], nullptr, 0)) : 0);
}
