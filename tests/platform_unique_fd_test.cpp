// UniqueFd: the descriptor it holds is closed exactly once, by whoever holds it last.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

#include "platform/unique_fd.h"

namespace gw {
namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A fresh descriptor (one end of a pipe; the other is closed at once).
int fresh_fd() {
    int p[2];
    if (pipe(p) != 0) return -1;
    ::close(p[1]);
    return p[0];
}

TEST(UniqueFd, ClosesWhenItGoesOutOfScope) {
    const int raw = fresh_fd();
    {
        UniqueFd fd(raw);
        EXPECT_TRUE(fd);
        EXPECT_EQ(fd.get(), raw);
    }
    EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, MovingHandsTheDescriptorOnWithoutClosingIt) {
    const int raw = fresh_fd();
    UniqueFd outer;
    {
        UniqueFd inner(raw);
        outer = std::move(inner);
        EXPECT_FALSE(inner);
    }
    EXPECT_TRUE(is_open(raw));
    UniqueFd last(std::move(outer));
    EXPECT_EQ(last.get(), raw);
    last.reset();
    EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, ResetClosesTheOldOneAndReleaseGivesItUp) {
    const int first = fresh_fd(), second = fresh_fd();
    UniqueFd fd(first);
    fd.reset(second);
    EXPECT_FALSE(is_open(first));
    EXPECT_EQ(fd.release(), second);
    EXPECT_FALSE(fd);
    EXPECT_TRUE(is_open(second));
    ::close(second);
}

TEST(UniqueFd, CloseReportsOnceAndLeavesNothingHeld) {
    const int raw = fresh_fd();
    UniqueFd fd(raw);
    EXPECT_EQ(fd.close(), 0);
    EXPECT_FALSE(is_open(raw));
    EXPECT_FALSE(fd);
    EXPECT_EQ(fd.close(), 0);
}

}  // namespace
}  // namespace gw
