// The chooser's input/output errors: each errno gets the platform's code and text, or
// "I/O error <errno>" where it has none, even when its number is one of the platform's codes.
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace jr;

namespace {

struct ErrnoRow {
    const char* name;
    int err;
    int code;
    const char* text;
};

void PrintTo(const ErrnoRow& row, std::ostream* os) {
    *os << row.name;
}

class InOutErrors : public ::testing::TestWithParam<ErrnoRow> {};

TEST_P(InOutErrors, MapTheErrno) {
    const ErrnoRow& r = GetParam();
    const EInOutError e = EInOutError::fromErrno(r.err);
    EXPECT_EQ(e.ErrorCode(), r.code);
    EXPECT_EQ(e.Message(), r.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InOutErrors,
    ::testing::Values(ErrnoRow{"ENOENT", ENOENT, 2, "File not found"},
                      ErrnoRow{"ENOTDIR", ENOTDIR, 3, "Invalid filename"},
                      ErrnoRow{"ENAMETOOLONG", ENAMETOOLONG, 3, "Invalid filename"},
                      ErrnoRow{"EINVAL", EINVAL, 3, "Invalid filename"},
                      ErrnoRow{"EMFILE", EMFILE, 4, "Too many open files"},
                      ErrnoRow{"ENFILE", ENFILE, 4, "Too many open files"},
                      ErrnoRow{"EACCES", EACCES, 5, "File access denied"},
                      ErrnoRow{"EPERM", EPERM, 5, "File access denied"},
                      ErrnoRow{"ENOSPC", ENOSPC, 101, "Disk full"},
                      // Numbers that are platform codes too, but mean something else as errno.
                      ErrnoRow{"EIO", EIO, EIO, "I/O error 5"},
                      ErrnoRow{"EINTR", EINTR, EINTR, "I/O error 4"},
                      ErrnoRow{"ENETDOWN", ENETDOWN, ENETDOWN, "I/O error 100"},
                      ErrnoRow{"ENETUNREACH", ENETUNREACH, ENETUNREACH, "I/O error 101"},
                      ErrnoRow{"EISCONN", EISCONN, EISCONN, "I/O error 106"},
                      ErrnoRow{"ENOMEDIUM", ENOMEDIUM, ENOMEDIUM, "I/O error 123"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InOutErrors, PlatformCodesHaveTheirTexts) {
    EXPECT_EQ(EInOutError(100).Message(), "Read beyond end of file");
    EXPECT_EQ(EInOutError(106).Message(), "Invalid numeric input");
    EXPECT_EQ(EInOutError(21).Message(), "I/O error 21");
}

} // namespace
