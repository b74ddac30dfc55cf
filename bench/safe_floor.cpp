// The least a safe patch of a table file can cost, for measuring a patch run
// against: read the table and flush it, link it as the backup, write a new
// file of the same bytes and flush it, rename it over the table, flush the
// folder. No table work at all.
//
//   ombrix_safe_floor FOLDER
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1], table = dir + "/liu-uni.tab", backup = table + ".bak", link = backup + ".floor",
                      temp = table + ".floor-new";
    const int in = ::open(table.c_str(), O_RDONLY);
    if (in < 0) return 1;
    struct stat info {};
    ::fstat(in, &info);
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
    if (::read(in, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(in) != 0) return 1;
    ::close(in);
    if (::link(table.c_str(), link.c_str()) != 0 || ::rename(link.c_str(), backup.c_str()) != 0) return 1;
    const int out = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (out < 0 || ::write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(out) != 0 || ::close(out) != 0)
        return 1;
    if (::rename(temp.c_str(), table.c_str()) != 0) return 1;
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || ::fsync(folder) != 0) return 1;
    ::close(folder);
    return 0;
}
