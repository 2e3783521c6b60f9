/*
 * Turns the program's arguments into one action with its text, then prints that text and gives the
 * exit status. No arguments means Play with no text. A lone --help or -h gives the help, and a
 * lone --version gives the version. Anything else is refused with one line for the standard error
 * stream.
 */
#include "app/command_line.h"

#include <cstdio>

#include "common/build_info.h"
#include "common/printable.h"
#include "common/standard_output.h"

CommandLine readCommandLine(std::span<const std::string_view> args, std::string_view program,
                            std::string_view dataFolder) {
    const std::string name(program);
    if (args.empty()) return {};
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::string text = "usage: " + name + " [--help | --version]\n"
            "Plays the presentation \"Paint It Warm and Bright\" in this terminal, in step with\n"
            "its music, after a tip and a countdown of about nine seconds. It needs a terminal\n"
            "of at least 80x50 characters. Escape ends it; otherwise it ends with the music.\n"
            "\n"
            "  --help      this text\n"
            "  --version   the version\n"
            "\n"
            "The data files (music.ogg, font.bmp, 1.bmp) are read from data/ in the working\n"
            "directory when it holds music.ogg, else from the installed folder";
        // Without an installed folder the sentence ends at "the installed folder."; with one it
        // goes on to name that folder.
        text += dataFolder.empty() ? std::string(".\n") : ",\n" + std::string(dataFolder) + ".\n";
        text += "\n"
            "Environment: COLORTERM=truecolor (or 24bit) for 24-bit colour (default: the 16\n"
            "standard colours); LC_ALL, LC_CTYPE or LANG for the character set (default UTF-8).\n";
        return {CommandLine::Action::Help, std::move(text)};
    }
    if (args.size() == 1 && args[0] == "--version")
        return {CommandLine::Action::Version, name + " " + std::string(programVersion()) + "\n"};
    // The refusal names the first unknown argument. Only when every argument is known but they
    // come together, as in "--help --version" or "-h -h", does the loop fall through to the second
    // refusal.
    for (const std::string_view arg : args) {
        if (arg != "--help" && arg != "-h" && arg != "--version")
            return {CommandLine::Action::Refuse,
                    name + ": unknown option " + printable(arg) + " (" + name + " --help lists the options)\n"};
    }
    return {CommandLine::Action::Refuse, name + ": --help and --version are given alone\n"};
}

int answerCommandLine(const CommandLine& command, std::string_view program) {
    if (command.action == CommandLine::Action::Refuse) {
        std::fputs(command.text.c_str(), stderr);
        return 1;
    }
    // Help and version go to the standard output through printAnswer, whose success alone decides
    // 0 or 1.
    return printAnswer(command.text, program) ? 0 : 1;
}
