/* Fills a directory with COUNT empty files named IMG_000000.JPG upwards.
 * Usage: cli_make_files DIR COUNT */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s DIR COUNT\n", argv[0]);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 2;
    }
    const long count = strtol(argv[2], NULL, 10);
    char name[32];
    for (long i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "IMG_%06ld.JPG", i);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            perror(name);
            return 1;
        }
        close(fd);
    }
    return 0;
}
