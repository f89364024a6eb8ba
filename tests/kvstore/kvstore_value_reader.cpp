// Prints VeskkvData::GetDataValue(id, rootDir, key) to standard output as raw
// bytes. Lets a test read a store from another process, e.g. as another user.
//
//   kvstore_value_reader <rootDir> <id> <key>

#include <cstdio>
#include <string>

#ifdef _WIN32
#    include <fcntl.h>
#    include <io.h>
#endif

#include "veskkv/veskkv_data.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: kvstore_value_reader <rootDir> <id> <key>\n", stderr);
        return 1;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string value = VeskkvData::GetDataValue(argv[2], argv[1], argv[3]);
    std::fwrite(value.data(), 1, value.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
}
