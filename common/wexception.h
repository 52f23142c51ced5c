#pragma once
// Exceptions whose message is wide text. what() gives the message in the system ANSI code page,
// converted on the first call and cached in the object.

#include <exception>
#include <string>
#include <string_view>

class wexception : public std::exception {
public:
    wexception() = default;
    // The argument is not read: a std::exception has no wide message to take over.
    explicit wexception(const std::exception&) {}

    // Valid as long as the object lives and is not assigned to.
    const char* what() const noexcept override;
    // The wide message, zero-terminated.
    virtual const wchar_t* wwhat() const = 0;

protected:
    // Takes over the narrow message `other` has cached, if any.
    void copyNarrowFrom(const wexception& other) noexcept;

private:
    mutable std::string narrow_;
    mutable bool narrowReady_ = false;
};

// An error whose message is meant for the user.
class ClientError : public wexception {
public:
    ClientError() = default;
    explicit ClientError(std::wstring_view message, int code = 0);
    // Takes `other`'s message and cached narrow message; the code is 0.
    ClientError(const wexception& other);
    // Takes `other`'s message and cached narrow message; the code stays.
    ClientError& operator=(const wexception& other) noexcept;

    const wchar_t* wwhat() const override { return message_.c_str(); }
    int code() const noexcept { return code_; }

private:
    std::wstring message_;
    int code_ = 0;
};

// A failed HTTP exchange: its status and the reply body as received.
class EHttp : public ClientError {
public:
    EHttp(int status, const std::wstring& message);
    EHttp(int status, std::string body, const std::wstring& message);

    int status() const noexcept { return status_; }
    const std::string& body() const noexcept { return body_; }

private:
    int status_;
    std::string body_;
};
