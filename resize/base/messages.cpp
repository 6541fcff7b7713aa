// The run's and the errors' texts that take values.
#include "base/messages.h"

namespace jr::messages {

// Starting from a std::string makes each + a concatenation; two bare character arrays cannot be
// added. For 12 and 240 the text ends in "12 из 240.", the spaces coming from the shared
// constants.
std::string stopped(int written, int total) {
    return std::string("Изменение размера остановлено. ") + kWrittenCount +
           std::to_string(written) + kWrittenOf + std::to_string(total) + ".";
}

std::string jpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

// Takes a plain int, so any value is accepted: 101 gives "Disk full", while 7 has no case and
// gives "I/O error 7". A code added to IoCode needs a case here too, or it falls to the numbered
// text.
std::string inOutError(int code) {
    switch (code) {
    case kFileNotFound:
        return "File not found";
    case kInvalidFilename:
        return "Invalid filename";
    case kTooManyOpenFiles:
        return "Too many open files";
    case kFileAccessDenied:
        return "File access denied";
    case kReadBeyondEndOfFile:
        return "Read beyond end of file";
    case kDiskFull:
        return "Disk full";
    case kInvalidNumericInput:
        return "Invalid numeric input";
    default:
        return ioError(code);
    }
}

std::string ioError(int code) {
    return "I/O error " + std::to_string(code);
}

// No full stop is added after the system's text. With the trimmed text of systemErrorText the
// message reads: Cannot open file "a.jpg". Access is denied
std::string cannotOpenFile(const std::string& path, const std::string& systemText) {
    return "Cannot open file \"" + path + "\". " + systemText;
}

std::string cannotCreateFile(const std::string& path, const std::string& systemText) {
    return "Cannot create file \"" + path + "\". " + systemText;
}

// Stands in on Windows when FormatMessageW returns no text for the code.
std::string systemError(int code) {
    return "System error " + std::to_string(code);
}

// Both sizes are printed as given, so a zero or negative side shows up as such in the message.
std::string newSizeBelowOnePixel(const std::string& path, long long width, long long height) {
    return "Рисунок \"" + path + "\" не изменён: новый размер " + std::to_string(width) + " × " +
           std::to_string(height) + " меньше одного пикселя. Проверьте новую ширину и высоту.";
}

std::string notWrittenBelowOnePixel(const std::string& path) {
    return "Рисунок \"" + path + "\" не записан: новый размер меньше одного пикселя.";
}

// The number shown is the limit, not the count of scans found: a limit of 500 reads as "more than
// 500".
std::string tooManyScans(const std::string& path, int limit) {
    return "Рисунок \"" + path + "\" не изменён: в файле больше " + std::to_string(limit) +
           " проходов прогрессивного кодирования, файл повреждён.";
}

std::string unsupportedComponents(const std::string& path, int components) {
    return "Рисунок \"" + path + "\" не изменён: число цветовых компонент (" +
           std::to_string(components) + ") не поддерживается.";
}

std::string notARegularFile(const std::string& path) {
    return "Рисунок \"" + path + "\" не изменён: это не обычный файл.";
}

// The reason goes in brackets as "folder: system text", and the closing bracket and full stop are
// added here, so systemText should come without its own.
std::string noRecoveryCopy(const std::string& path, const std::string& folder,
                           const std::string& systemText) {
#ifdef _WIN32
    const char* none = "нет папки LOCALAPPDATA";
#else
    const char* none = "нет папки кэша";
#endif
    // An empty folder would leave nothing before the colon, so the platform's phrase for a missing
    // folder takes its place.
    return "Рисунок \"" + path +
           "\" не изменён: в его папке нельзя создать новый файл, а копию для записи на месте "
           "сохранить не удалось (" +
           (folder.empty() ? std::string(none) : folder) + ": " + systemText + ").";
}

} // namespace jr::messages
