// A DOOR32.SYS handle the caller cannot be on, with the built door: a pipe's read end (the
// door would write its screens into the pipe and read them back as keys), a regular
// file, a listening or datagram socket, standard error. Each is refused at once with one
// line saying what the descriptor is and what the door needs, as a closed one is; the
// door writes nothing into it.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/door_process.h"
#include "support/loopback.h"

namespace gw::test {
namespace {

std::string door32(const std::string& handle) {
    return "2\r\n" + handle + "\r\n115200\r\nTest Harbour BBS\r\n2\r\nJohn Caller\r\njohnny\r\n100\r\n45\r\n1\r\n1\r\n";
}

// The descriptors a case hands the door, made in the test and dup'ed in the child.
struct Handles {
    int line = -1;   // becomes the door's descriptor 5
    int other = -1;  // becomes its descriptor 6 (the pipe's other end), when set
    ~Handles() {
        if (line >= 0) close(line);
        if (other >= 0) close(other);
    }
};

struct Kind {
    const char* name;
    const char* handle;  // DOOR32.SYS line 2
    std::function<void(const NodeDir&, Handles&)> make;
    const char* reason;  // after "descriptor N "
};

const Kind kKinds[] = {
    {"PipeReadEnd", "5",
     [](const NodeDir&, Handles& h) {
         int p[2];
         ASSERT_EQ(pipe(p), 0);
         h.line = p[0];
         h.other = p[1];
     },
     "descriptor 5 is the read end of a pipe"},
    {"PipeWriteEnd", "5",
     [](const NodeDir&, Handles& h) {
         int p[2];
         ASSERT_EQ(pipe(p), 0);
         h.line = p[1];
         h.other = p[0];
     },
     "descriptor 5 is the write end of a pipe"},
    {"RegularFile", "5",
     [](const NodeDir& d, Handles& h) {
         h.line = ::open((d.root / "a-file").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
     },
     "descriptor 5 is a regular file"},
    {"ListeningSocket", "5",
     [](const NodeDir&, Handles& h) {
         int port = 0;
         h.line = listen_loopback(port);
     },
     "descriptor 5 is a listening socket"},
    {"DatagramSocket", "5",
     [](const NodeDir&, Handles& h) {
         h.line = socket(AF_INET, SOCK_DGRAM, 0);
         sockaddr_in a = loopback_address();
         bind(h.line, reinterpret_cast<sockaddr*>(&a), sizeof a);
     },
     "descriptor 5 is a datagram socket"},
    {"UnconnectedStreamSocket", "5",
     [](const NodeDir&, Handles& h) { h.line = socket(AF_INET, SOCK_STREAM, 0); },
     "descriptor 5 is a stream socket that is not connected"},
    {"CharacterDevice", "5",
     [](const NodeDir&, Handles& h) { h.line = ::open("/dev/null", O_RDWR); },
     "descriptor 5 is a character device that is not a terminal"},
    // The door's standard error (the test's file): no caller is there.
    {"StandardError", "2", [](const NodeDir&, Handles&) {},
     "descriptor 2 (standard error) is a regular file"},
    // As it always was.
    {"Closed", "250", [](const NodeDir&, Handles&) {}, "descriptor 250 is not open"},
};

void PrintTo(const Kind& c, std::ostream* os) { *os << c.name; }

class UnusableHandle : public ::testing::TestWithParam<Kind> {};

TEST_P(UnusableHandle, IsRefusedAtOnceWithOneLine) {
    const Kind& c = GetParam();
    NodeDir dir;
    spit(dir.node / "door32.sys", door32(c.handle));
    Handles h;
    ASSERT_NO_FATAL_FAILURE(c.make(dir, h));
    const int line = h.line, other = h.other;
    const auto t0 = std::chrono::steady_clock::now();
    DoorProcess door(dir, {}, [line, other] {
        if (line >= 0) dup2(line, 5);
        if (other >= 0) dup2(other, 6);
        if (line > 6) close(line);
        if (other > 6) close(other);
    }, {"GW.CFG", "--dropfile", (dir.node / "door32.sys").string()});
    ASSERT_TRUE(door.wait(20000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(door.exited_normally_with(0));
    // One line, the reason and what the door needs.
    const std::string err = door.stderr_text();
    const std::string want = std::string("glimmerboards: cannot open the caller's line COM1 (fd:") + c.handle +
                             "): " + c.reason;
    EXPECT_EQ(err.rfind(want, 0), 0u) << err;
    if (std::string(c.name) != "Closed") {
        EXPECT_NE(err.find("; the caller's line must be a terminal or a connected stream socket"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // At once: not a visit that waits for keys, nor one that reads back its own output.
    EXPECT_LT(seconds, 10.0);
    if (std::string(c.name) == "PipeReadEnd") {
        fcntl(h.line, F_SETFL, O_NONBLOCK);
        char b;
        EXPECT_EQ(read(h.line, &b, 1), -1) << "the door wrote into the pipe";
    }
    if (std::string(c.name) == "RegularFile") {
        EXPECT_EQ(fs::file_size(dir.root / "a-file"), 0u);
    }
    // DOOR32.SYS is never written back.
    EXPECT_EQ(slurp(dir.node / "door32.sys"), door32(c.handle));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnusableHandle, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
