#pragma once
// What the build decides about the installed programs: their version (the
// project's, set once in the top CMakeLists.txt) and where their data files
// are installed.

#include <string>
#include <string_view>

// "1.2.0".
std::string_view programVersion();

// The folder the data files were installed to, found from the running
// program's own location (bin/../share/paintitwarm/data), so that an install
// under any prefix, or a package unpacked anywhere, finds its data; empty
// where the program's location cannot be told.
std::string installedDataFolder();
