#pragma once
// The terminal the console and encoder tests compare with: the terminal model.

#include "terminal_model.h"

using TestScreen = TerminalModel;
