// Resizes one picture and prints how it ended: "ok", or the error's kind and message. Run by the
// failure-injection test with system calls made to fail underneath it.
#include "errors.h"
#include "resizer.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int32_t width = std::atoi(argv[2]);
    try {
        jr::resizePicture(
            argv[1], [width] { return width; }, [] { return 10000; });
        std::printf("ok");
    } catch (const jr::Exception& e) {
        std::printf("%s|%s", e.className(), e.what());
    }
    return 0;
}
