#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// A text or value of the wrong shape: a date that is no date, a field of another type.
// The request pipeline maps it to code 500 "Invalid response format from server", and
// the user-facing error mapping keys on the "FormatException" its date texts carry.
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const std::string &what) : std::runtime_error(what) {}
    explicit FormatError(const QString &what) : std::runtime_error(what.toStdString()) {}
};
