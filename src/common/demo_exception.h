#pragma once
// The one exception type the demo throws itself: a start-up failure with the
// message the user sees before the process ends.

#include <exception>
#include <string>
#include <utility>

class DemoException : public std::exception {
public:
    explicit DemoException(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};
