#pragma once
// The recorder must not write over what the presentation reads.

#include <optional>
#include <string>

#include "app/data_folder.h"

// Whether `out` names the same file as one of the data files the
// presentation reads from `data` (the same device and inode, whatever the
// name): the data file's name, or nullopt.
std::optional<std::string> dataFileNamed(const std::string& out, const DataFolder& data);
