#include <cstdio>
#include <cstring>

#include "service/version.h"

int main(int argc, char** argv) {
    (void)argv;
    (void)argc;
    std::fprintf(stderr, "%s", harlix::service::usageText().c_str());
    return 2;
}
