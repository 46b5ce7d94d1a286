/*
 * Builds the text of a mode from ten dashes by overwriting each position: the kind of entry first,
 * then three permission groups.
 */
#include "core/posix/wyn_posix_file.h"

#include <sys/stat.h>

namespace wyn {

namespace {

char type_letter(std::uint32_t mode)
{
    // The type is one value under the mask, not a set of flags: S_IFBLK contains the bits of
    // S_IFDIR and S_IFCHR, so testing single bits would mix them up.
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return 'd';
        case S_IFLNK:
            return 'l';
        case S_IFSOCK:
            return 's';
        case S_IFIFO:
            return 'p';
        case S_IFCHR:
            return 'c';
        case S_IFBLK:
            return 'b';
        default:
            return '-';
    }
}

// The execute position: `set` for a set special bit over execute, `set_no_exec` without it.
char exec_letter(bool exec, bool special, char set, char set_no_exec)
{
    if (special) return exec ? set : set_no_exec;
    return exec ? 'x' : '-';
}

}  // namespace

// For example, 0104755 gives "-rwsr-xr-x" and 0101644 gives "-rw-r--r-T".
std::string print_posix_attributes(std::uint32_t mode)
{
    std::string text(10, '-');
    text[0] = type_letter(mode);
    text[1] = (mode & S_IRUSR) ? 'r' : '-';
    text[2] = (mode & S_IWUSR) ? 'w' : '-';
    text[3] = exec_letter(mode & S_IXUSR, mode & S_ISUID, 's', 'S');
    text[4] = (mode & S_IRGRP) ? 'r' : '-';
    text[5] = (mode & S_IWGRP) ? 'w' : '-';
    text[6] = exec_letter(mode & S_IXGRP, mode & S_ISGID, 's', 'S');
    text[7] = (mode & S_IROTH) ? 'r' : '-';
    text[8] = (mode & S_IWOTH) ? 'w' : '-';
    text[9] = exec_letter(mode & S_IXOTH, mode & S_ISVTX, 't', 'T');
    return text;
}

}  // namespace wyn
