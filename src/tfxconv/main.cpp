// tfxconv: see tfxconv.h.

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "tfxconv/tfxconv.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string out;
    std::string err;
    const int status = tfxconv::run(args, out, err);
    if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
    if (!err.empty()) std::fputs(err.c_str(), stderr);
    if (std::fflush(stdout) != 0 && status == 0) {
        std::fputs("tfxconv: cannot write the standard output\n", stderr);
        return 1;
    }
    return status;
}
