#pragma once
// The one exception type the demo throws itself: a start-up failure with the
// message the user sees before the process ends.

#include <exception>
#include <string>
#include <utility>

class DemoException : public std::exception {
public:
    explicit DemoException(std::string text, std::string explanation = {})
        : message(std::move(text)), advice(std::move(explanation)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    // One line of the program's own after the message: what happened, in
    // the user's terms, and what to do about it. Empty when there is none.
    std::string advice;
};
