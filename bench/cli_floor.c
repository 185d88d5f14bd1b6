/* The floor of a batch rename: list the directory once, sort the names by
 * their bytes, then one renameat2(RENAME_NOREPLACE) per name that starts
 * with FROM, which becomes TO. No checks: what no renamer can go below.
 * The sort is there because the order matters more than it costs: on ext4,
 * renaming 100,000 files in readdir (hash) order takes about 1.25 times as
 * long as in name order, which is their creation order here and the order
 * in which marvolettiskand-cli takes them.
 * Usage: cli_floor DIR FROM TO */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int compareNames(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s DIR FROM TO\n", argv[0]);
        return 2;
    }
    const char* from = argv[2];
    const char* to = argv[3];
    const size_t fromLength = strlen(from);
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 2;
    }
    DIR* dir = opendir(".");
    if (!dir) {
        perror("opendir");
        return 2;
    }
    size_t count = 0, capacity = 1024;
    char** names = malloc(capacity * sizeof *names);
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        if (strncmp(entry->d_name, from, fromLength) != 0)
            continue;
        if (count == capacity)
            names = realloc(names, (capacity *= 2) * sizeof *names);
        names[count++] = strdup(entry->d_name);
    }
    closedir(dir);
    qsort(names, count, sizeof *names, compareNames);

    char newName[4096];
    for (size_t i = 0; i < count; ++i) {
        snprintf(newName, sizeof newName, "%s%s", to, names[i] + fromLength);
        if (renameat2(AT_FDCWD, names[i], AT_FDCWD, newName, RENAME_NOREPLACE) != 0) {
            perror(names[i]);
            return 1;
        }
    }
    return 0;
}
