#pragma once
// The errors the file layer raises when a file cannot be created or opened. Their text names the
// file in full, as the default error report shows it.
#include <stdexcept>
#include <string>

class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EFCreateError : public EFileError {
public:
    explicit EFCreateError(const std::string& fileName)
        : EFileError("Cannot create file " + fileName) {}
};

class EFOpenError : public EFileError {
public:
    explicit EFOpenError(const std::string& fileName)
        : EFileError("Cannot open file " + fileName) {}
};
