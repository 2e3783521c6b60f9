#pragma once
// The recorder must not write over what the presentation reads.

#include <optional>
#include <string>

// Whether `out` names the same file as one of the data files the
// presentation reads (the same device and inode, whatever the name): the
// data file's name, or nullopt.
std::optional<std::string> dataFileNamed(const std::string& out);
