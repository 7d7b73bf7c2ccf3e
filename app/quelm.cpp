// quelm: the editor, in a window or headless.
#include <cstdio>
int main() {
    std::fputs("quelm: not available in this build\n", stderr);
    return 2;
}
