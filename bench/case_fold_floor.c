/* The floor of renaming on a FUSE volume that refuses RENAME_NOREPLACE and
 * links (exfat-fuse, fusefat): the system calls each rename of the command
 * line makes there to never replace a file, with nothing around them (no
 * listing, no step log, no journal, no checks of what the calls answer).
 *   plain       IMG_000001.JPG -> img-000001.JPG: a look at the file, an
 *               empty placeholder at the new name (mknodat, then a look at
 *               it), a rename over it.
 *   case        IMG_000001.JPG -> img_000001.jpg, a change of letter case
 *               only: the same through a temporary name, twice.
 *   one-rename  IMG_000001.JPG -> img_000001.jpg by one plain rename (mmv
 *               makes that and a stat): not safe there (libfuse hides a
 *               rename's target that some process holds open, and with a
 *               case change that target is the file itself, which goes at
 *               its holder's close), shown for what the two steps cost.
 * Prints the milliseconds the COUNT renames took.
 * Usage: case_fold_floor DIR COUNT plain|case|one-rename
 * (DIR holds the names cli_make_files makes.) */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int fail(const char* what, const char* name)
{
    perror(name);
    fprintf(stderr, "case_fold_floor: %s failed\n", what);
    return 1;
}

/* A no-replace rename where the volume refuses the flag and links: an empty
 * file of ours takes the new name, then a plain rename over it. */
static int renameOverPlaceholder(const char* from, const char* to)
{
    struct stat made;
    if (mknodat(AT_FDCWD, to, S_IFREG | 0600, 0) != 0)
        return fail("mknodat", to);
    if (fstatat(AT_FDCWD, to, &made, AT_SYMLINK_NOFOLLOW) != 0)
        return fail("fstatat", to);
    if (renameat(AT_FDCWD, from, AT_FDCWD, to) != 0)
        return fail("renameat", from);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s DIR COUNT plain|case|one-rename\n", argv[0]);
        return 2;
    }
    const long count = strtol(argv[2], NULL, 10);
    const char* mode = argv[3];
    if (strcmp(mode, "plain") != 0 && strcmp(mode, "case") != 0 && strcmp(mode, "one-rename") != 0) {
        fprintf(stderr, "%s: unknown mode %s\n", argv[0], mode);
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 2;
    }
    const long processId = (long)getpid();
    char from[64];
    char to[64];
    char temporary[96];
    struct timespec start;
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long i = 0; i < count; ++i) {
        snprintf(from, sizeof from, "IMG_%06ld.JPG", i);
        if (strcmp(mode, "plain") == 0) {
            struct stat source;
            snprintf(to, sizeof to, "img-%06ld.JPG", i);
            if (fstatat(AT_FDCWD, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
                return fail("fstatat", from);
            if (renameOverPlaceholder(from, to) != 0)
                return 1;
        } else if (strcmp(mode, "case") == 0) {
            snprintf(to, sizeof to, "img_%06ld.jpg", i);
            snprintf(temporary, sizeof temporary, "IMG_%06ld~renaming-%ld-0.JPG", i, processId);
            if (renameOverPlaceholder(from, temporary) != 0 || renameOverPlaceholder(temporary, to) != 0)
                return 1;
        } else {
            snprintf(to, sizeof to, "img_%06ld.jpg", i);
            if (renameat(AT_FDCWD, from, AT_FDCWD, to) != 0)
                return fail("renameat", from);
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%.0f\n", (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6);
    return 0;
}
