// Temporary folders and whole-file helpers for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <random>
#else
#include <cerrno>
#include <stdlib.h>
#endif

// Whether the tests run under AddressSanitizer, whose allocator, shadow memory and interceptors
// stand where some tests make their conditions.
#if defined(__SANITIZE_ADDRESS__)
#define JR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JR_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define JR_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define JR_UNDER_TSAN 1
#endif
#endif
// Skips the test there, saying why; the plain run keeps it.
#define JR_SKIP_UNDER_ASAN(why)                                                                    \
    if (jrtest::kUnderAddressSanitizer)                                                            \
    GTEST_SKIP() << "not under AddressSanitizer: " << (why)

namespace jrtest {

#ifdef JR_UNDER_ASAN
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#ifdef JR_UNDER_TSAN
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

namespace fs = std::filesystem;

class TempDir {
  public:
    // A new folder of its own every time: never one left by an earlier run.
    TempDir() {
#ifdef _WIN32
        std::random_device rd;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path p =
                fs::temp_directory_path() / ("jpgresize-test-" + std::to_string(rd()));
            if (fs::create_directory(p))
                path_ = p;
        }
        if (path_.empty())
            throw std::runtime_error("no temporary folder");
#else
        std::string pattern = (fs::temp_directory_path() / "jpgresize-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const {
        return path_;
    }
    std::string file(const std::string& name) const {
        return (path_ / name).string();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        return out;
    }

  private:
    fs::path path_;
};

// The file layer's error code for a file that is not there.
#ifdef _WIN32
constexpr int kNoSuchFile = 2; // ERROR_FILE_NOT_FOUND
#else
constexpr int kNoSuchFile = ENOENT;
#endif

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace jrtest
