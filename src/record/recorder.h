#pragma once
// paintitwarm-record: the presentation run headless, every frame handed to
// the chosen output.

#include <span>
#include <string_view>

// The whole program; returns the exit status.
int recordMain(std::span<const std::string_view> args);
