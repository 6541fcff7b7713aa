// Error classes of the core: one base carrying the message, and the platform's kinds below it.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace jr {

class Exception : public std::runtime_error {
  public:
    // The address of the raise is taken from the caller when none is given.
    explicit Exception(const std::string& message, const void* address = nullptr);
    std::string Message() const { return what(); }
    // Kind name as the start-up error box shows it.
    virtual const char* className() const noexcept { return "Exception"; }
    // Code address at which the error was raised, for the start-up error box.
    const void* address() const noexcept { return address_; }

  private:
    const void* address_;
};

#define JR_ERROR_CLASS(Name, Base)                                                                 \
    class Name : public Base {                                                                     \
      public:                                                                                      \
        using Base::Base;                                                                          \
        const char* className() const noexcept override { return #Name; }                          \
    };

JR_ERROR_CLASS(EStreamError, Exception)
JR_ERROR_CLASS(EFileStreamError, EStreamError)
JR_ERROR_CLASS(EFOpenError, EFileStreamError)
JR_ERROR_CLASS(EFCreateError, EFileStreamError)
JR_ERROR_CLASS(EFilerError, EStreamError)
JR_ERROR_CLASS(EReadError, EFilerError)
JR_ERROR_CLASS(EWriteError, EFilerError)
JR_ERROR_CLASS(EInvalidGraphic, Exception)
JR_ERROR_CLASS(EMathError, Exception)
JR_ERROR_CLASS(EZeroDivide, EMathError)
JR_ERROR_CLASS(EInvalidOp, EMathError)
JR_ERROR_CLASS(EOverflow, EMathError)
JR_ERROR_CLASS(EOutOfMemory, Exception)
JR_ERROR_CLASS(EOutOfResources, Exception)
// The system's own refusals of a picture (too small a new size, an unsupported layout).
JR_ERROR_CLASS(EPictureError, Exception)

#undef JR_ERROR_CLASS

// A memory stream that could not grow: a stream error that says memory ran out.
class EStreamOutOfMemory : public EStreamError {
  public:
    EStreamOutOfMemory();
};

// Every fatal libjpeg error; the message is "JPEG error #<msg_code>".
class EJPEG : public EInvalidGraphic {
  public:
    explicit EJPEG(int code);
    int code() const noexcept { return code_; }
    const char* className() const noexcept override { return "EJPEG"; }

  private:
    int code_;
};

// Input/output errors of the chooser, with the platform's texts for its codes.
class EInOutError : public Exception {
  public:
    explicit EInOutError(int code);
    // The error for an errno value: the platform's code and text where the errno has a code of
    // its own, else "I/O error <errno>" with the errno as the code.
    static EInOutError fromErrno(int err);
    int ErrorCode() const noexcept { return code_; }
    const char* className() const noexcept override { return "EInOutError"; }

  private:
    EInOutError(int code, const std::string& text, const void* address);
    int code_;
};

// Whether the error is one of the chooser's input/output errors (a folder that cannot be read).
bool isInOutError(const std::exception_ptr& error);

// The operating system's text for an errno value, with trailing spaces, line breaks and full
// stops removed.
std::string systemErrorText(int err);

std::string cannotOpenMessage(const std::string& path, int err);
std::string cannotCreateMessage(const std::string& path, int err);

} // namespace jr
