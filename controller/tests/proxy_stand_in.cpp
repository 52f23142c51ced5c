// A stand-in for the proxy that, like the proxy, runs until it is signalled, whatever happens to
// its input and to the program that started it.
#include <unistd.h>

int main() {
    for (;;) {
        ::pause();
    }
}
