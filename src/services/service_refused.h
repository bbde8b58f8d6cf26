#pragma once
// The refusal of an operation that the server explained: its text is meant for the user and is
// shown verbatim as a toast by whoever catches it.

#include <QString>

#include <stdexcept>

class ServiceRefused : public std::runtime_error {
public:
    explicit ServiceRefused(QString text)
        : std::runtime_error(text.toStdString()),
          message(std::move(text)) {}

    QString message;
};
