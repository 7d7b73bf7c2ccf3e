// quelm-decode: reads a recording of a transfer and shows what the sign would display.
#include <cstdio>
int main() {
    std::fputs("quelm-decode: not available in this build\n", stderr);
    return 2;
}
