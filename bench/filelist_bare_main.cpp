// A bare readdir+sort program: lists DIR and prints how many names it kept.
#include "filelist_bare_listing.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const auto names = marv::bench::bareReaddirSort(argv[1]);
    std::printf("%zu\n", names.size());
    return names.empty() ? 1 : 0;
}
