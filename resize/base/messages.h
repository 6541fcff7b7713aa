// Every text of the run and of its errors, in one place. UTF-8.
#pragma once

#include <string>

namespace jr::messages {

// The run's two boxes.
inline constexpr char kConfirm[] =
    "Вы уверены что хотите изменить размер выделенных рисунков? Программа удаляет старые файлы и "
    "заменяет их новыми. Автор программы не несёт ответственности за необдуманное изменение "
    "размера. Продолжить?";
inline constexpr char kDone[] = "Изменение размера завершено.";
// "Изменено рисунков: 12 из 240": the pictures written of those chosen, as the box of a stopped
// run says it and the progress box's caption (uimodel) shows it.
inline constexpr char kWrittenCount[] = "Изменено рисунков: ";
inline constexpr char kWrittenOf[] = " из ";
// The box of a run stopped after `written` of `total` pictures.
std::string stopped(int written, int total);

// The platform's texts of its error kinds.
inline constexpr char kOutOfMemory[] = "Out of memory";
inline constexpr char kOutOfResources[] = "Out of system resources";
inline constexpr char kStreamOutOfMemory[] = "Out of memory while expanding memory stream";
inline constexpr char kStreamReadError[] = "Stream read error";
inline constexpr char kStreamWriteError[] = "Stream write error";
inline constexpr char kInvalidOp[] = "Invalid floating point operation";
inline constexpr char kZeroDivide[] = "Floating point division by zero";
inline constexpr char kOverflow[] = "Floating point overflow";

// "JPEG error #<code>".
std::string jpegError(int code);
// The input/output error codes that have a text of their own.
enum IoCode : int {
    kFileNotFound = 2,
    kInvalidFilename = 3,
    kTooManyOpenFiles = 4,
    kFileAccessDenied = 5,
    kReadBeyondEndOfFile = 100,
    kDiskFull = 101,
    kInvalidNumericInput = 106,
};
// The chooser's input/output errors: the text of a code, or "I/O error <code>".
std::string inOutError(int code);
// "I/O error <code>", whatever the code.
std::string ioError(int code);
std::string cannotOpenFile(const std::string& path, const std::string& systemText);
std::string cannotCreateFile(const std::string& path, const std::string& systemText);
// A system error without a text of the system's.
std::string systemError(int code);

// The system's own refusals of a picture, raised before anything is written.
std::string newSizeBelowOnePixel(const std::string& path, long long width, long long height);
std::string notWrittenBelowOnePixel(const std::string& path);
std::string tooManyScans(const std::string& path, int limit);
std::string unsupportedComponents(const std::string& path, int components);
std::string notARegularFile(const std::string& path);
// No in-place write without a copy of the old bytes: folder is where the copy was to go, or
// empty when there is none.
std::string noRecoveryCopy(const std::string& path, const std::string& folder,
                           const std::string& systemText);

} // namespace jr::messages
