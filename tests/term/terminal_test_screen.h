#pragma once
// The terminal the console and printer tests compare with: the terminal model.

#include "terminal_model.h"

using TestScreen = TerminalModel;
