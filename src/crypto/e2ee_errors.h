#pragma once
// The two failures of end-to-end encryption: a format error (a message, envelope member, token
// or stored record that does not parse or check) and a state error (an operation in the wrong
// state). Each carries its fixed text; callers show a fixed text or count any error as a failed
// attempt.

#include <stdexcept>

namespace e2ee {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace e2ee
