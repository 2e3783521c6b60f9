#pragma once
// The presentation's command line: --help and --version, nothing else (the
// show itself takes no options).

#include <span>
#include <string>
#include <string_view>

struct CommandLine {
    enum class Action { Play, Help, Version, Refuse };
    Action action = Action::Play;
    // What to print: the help or version text on the standard output, or
    // the refusal, one line, on the standard error stream.
    std::string text;
};

// `program` is the name the texts use; `dataFolder` the installed data
// folder the help names.
CommandLine readCommandLine(std::span<const std::string_view> args, std::string_view program,
                            std::string_view dataFolder);

// For any action but Play: prints the text where it belongs and gives the
// exit status, 1 for a refusal or for a text that could not be written (said
// on the standard error stream).
int answerCommandLine(const CommandLine& command, std::string_view program);
