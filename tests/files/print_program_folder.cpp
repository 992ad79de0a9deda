// Writes ExecutableFolder() to standard output, byte for byte and nothing else, so a
// test can run a copy of this program from a folder of its choosing.
#include <cstdio>
#include <string>

#include "files/program_folder.h"

int main() {
    const std::string folder = zider::ExecutableFolder();
    std::fwrite(folder.data(), 1, folder.size(), stdout);
    return folder.empty() ? 1 : 0;
}
