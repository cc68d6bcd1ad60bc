// Nodes on two machines sharing one door directory on GlusterFS (a volume of its own on
// loopback, FUSE-mounted in two mount namespaces: tests/support/gluster_scratch.sh):
// 16 doors at once, 8 a machine, returning and new callers (each new name started on
// both machines at once), about one visit in 16 SIGKILLed at the look-up, while paging
// or just after the save. PLAYERS.DAT must hold every record whole, none lost or twice,
// every returning caller's place right; every drop file is the BBS's or written back
// whole. With the settings the README gives on a distribute and a replica volume; with
// GlusterFS's defaults the same run is reported (it loses callers), not judged.
//
// The test runs itself inside the script (GW_GLUSTER_MOUNT set) once for each volume
// and settings; GW_MULTIHOST_DOOR runs another door binary there (an older build, to
// compare).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

constexpr int kSlots = 16;         // doors at once; even slots on machine A, odd on B
constexpr int kVisitsPerSlot = 20;
constexpr int kReturning = 48;     // callers with a record before the run
constexpr int kScreens = 40;
constexpr int kDoorSysLines = 52;

std::string env_or(const char* name, const std::string& fallback = {}) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// --- the run inside the volume's namespaces ---------------------------------------------

// How one visit ends.
enum class Kill { kNone, kAtLookUp, kWhilePaging, kAfterSave };

struct Visit {
    std::string name;
    bool returning = false;
    Kill kill = Kill::kNone;
    int pages = 0;           // N presses after the first screen
    // Outcome.
    bool reached_viewer = false;
    int first_screen = 0;    // the screen Since began at
    int last_screen = 0;     // the last one shown
    bool saved = false;      // back at the main menu after Q: the save is done
    bool door_sys_ok = true;
    std::string fault;
};

// The file on disk (the first brick; a replica's bricks are compared separately).
fs::path on_brick(const fs::path& on_mount) {
    const fs::path mount = env_or("GW_GLUSTER_MOUNT");
    std::istringstream bricks(env_or("GW_GLUSTER_BRICKS"));
    std::string first;
    bricks >> first;
    return fs::path(first) / fs::relative(on_mount, mount);
}

std::vector<std::string> lines_of(const std::string& text, const std::string& end) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = text.find(end, at);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(at, e - at));
        at = e + end.size();
    }
    return out;
}

int screen_number(const VtermCaller& t) {
    const std::string row = t.row_text(22);
    const size_t at = row.find("ANSI: ");
    return at == std::string::npos ? 0 : std::atoi(row.c_str() + at + 6);
}

class Run {
public:
    Run() : mount_(env_or("GW_GLUSTER_MOUNT")), door_dir_(mount_ / "door") {
        other_ns_ = ::open(env_or("GW_GLUSTER_OTHER_NS").c_str(), O_RDONLY | O_CLOEXEC);
        fs::create_directories(door_dir_);
        template_.door = door_dir_;
        for (const auto& e : fs::directory_iterator(source_dir() / "demo"))
            if (e.is_regular_file()) fs::copy_file(e.path(), door_dir_ / e.path().filename());
        template_.gallery_of_pictures(kScreens);
        spit(door_dir_ / "SETUP.DAT", "\r\nunused\r\nunused\r\n");
        spit(door_dir_ / "GW.CFG", "DOOR.SYS\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
        std::string players;
        for (int i = 0; i < kReturning; ++i) {
            const std::string name = "RETURNING " + std::to_string(i);
            const int last = 1 + i % 5;
            players += NodeDir::record(name, std::to_string(last));
            possible_[name] = {last};
        }
        spit(template_.players(), players);
        for (int s = 0; s < kSlots; ++s) fs::create_directories(mount_ / ("node" + std::to_string(s)));
        door_sys_ = slurp(template_.node / "DOOR.SYS");
    }
    ~Run() {
        if (other_ns_ >= 0) ::close(other_ns_);
    }

    void go() {
        std::vector<std::thread> threads;
        for (int s = 0; s < kSlots; ++s) threads.emplace_back([this, s] { slot(s); });
        for (auto& t : threads) t.join();
    }

    // The figures, and the faults found.
    std::map<std::string, int> judge(std::vector<std::string>& faults) {
        std::map<std::string, int> f;
        f["visits"] = static_cast<int>(visits_.size());
        for (const Visit& v : visits_) {
            f["killed"] += v.kill != Kill::kNone;
            f["drop_files_wrong"] += !v.door_sys_ok;
            if (!v.fault.empty()) faults.push_back(v.name + ": " + v.fault);
        }
        f["wrong_place"] = wrong_place_;
        const std::string file = slurp(on_brick(template_.players()));
        std::istringstream bricks(env_or("GW_GLUSTER_BRICKS"));
        std::string b, first;
        bricks >> first;
        f["bricks_differ"] = 0;
        while (bricks >> b)
            f["bricks_differ"] += slurp(fs::path(b) / fs::relative(template_.players(), mount_)) != file;
        f["records"] = static_cast<int>(file.size() / 43);
        f["malformed"] = file.size() % 43 != 0;
        std::map<std::string, std::vector<int>> found;
        for (size_t at = 0; at + 43 <= file.size(); at += 43) {
            const std::string rec = file.substr(at, 43);
            std::string name = rec.substr(0, 30);
            name.erase(name.find_last_not_of(' ') + 1);
            const int last = std::atoi(rec.substr(30, 3).c_str());
            const bool digits = rec[30] >= '1' && rec[30] <= '9';
            if (!digits || rec[35] != '-' || rec[38] != '-' || !possible_.count(name)) {
                ++f["malformed"];
                faults.push_back("malformed record " + std::to_string(at / 43 + 1));
                continue;
            }
            found[name].push_back(last);
        }
        for (const auto& [name, values] : possible_) {
            const auto it = found.find(name);
            const bool must = name.rfind("RETURNING", 0) == 0 || saved_new_.count(name);
            if (it == found.end()) {
                if (must) {
                    ++f["lost"];
                    faults.push_back(name + " lost");
                }
                continue;
            }
            if (it->second.size() > 1) {
                f["duplicate"] += static_cast<int>(it->second.size()) - 1;
                faults.push_back(name + " has " + std::to_string(it->second.size()) + " records");
            }
            if (!values.count(it->second.front())) {
                ++f["wrong_place"];
                faults.push_back(name + " left at " + std::to_string(it->second.front()));
            }
        }
        return f;
    }

private:
    void slot(int s) {
        std::mt19937 rng(static_cast<unsigned>(s * 7919 + 17));
        for (int v = 0; v < kVisitsPerSlot; ++v) {
            Visit visit;
            // Every fourth visit of a pair of slots (one a machine) is the same new caller.
            if (v % 4 == 1) {
                visit.name = "NEW " + std::to_string(s / 2) + "-" + std::to_string(v);
            } else {
                visit.name = take_returning(rng);
                visit.returning = true;
            }
            const unsigned r = rng() % 48;
            visit.kill = r == 0 ? Kill::kAtLookUp : r == 1 ? Kill::kWhilePaging : r == 2 ? Kill::kAfterSave : Kill::kNone;
            visit.pages = static_cast<int>(rng() % 3);
            run_visit(s, v, visit);
            record(visit);
        }
    }

    std::string take_returning(std::mt19937& rng) {
        std::unique_lock<std::mutex> l(mu_);
        for (;;) {
            std::vector<std::string> free;
            for (int i = 0; i < kReturning; ++i) {
                std::string n = "RETURNING " + std::to_string(i);
                if (!busy_.count(n)) free.push_back(n);
            }
            if (!free.empty()) {
                std::string n = free[rng() % free.size()];
                busy_.insert(n);
                return n;
            }
            freed_.wait(l);
        }
    }

    // What the records may hold for the caller after the visit.
    void record(const Visit& v) {
        std::lock_guard<std::mutex> l(mu_);
        std::set<int>& p = possible_[v.name];
        if (v.returning) {
            if (v.reached_viewer && v.first_screen > 0 && !p.count(v.first_screen - 1)) ++wrong_place_;
            if (v.reached_viewer) p = {v.first_screen - 1};
            if (v.saved) p = {v.last_screen};
            else if (v.kill == Kill::kAfterSave) p.insert(v.last_screen);
            busy_.erase(v.name);
            freed_.notify_all();
        } else {
            // Two visits of one new name at once: either's save may be the last.
            if (v.saved || v.kill == Kill::kAfterSave) p.insert(v.last_screen);
            if (v.saved) saved_new_.insert(v.name);
        }
        visits_.push_back(v);
    }

    void run_visit(int s, int v, Visit& visit) {
        // A new file a visit (in a directory of its own: the name is the format), so no
        // machine has it cached.
        const fs::path drop = mount_ / ("node" + std::to_string(s)) / std::to_string(v) / "DOOR.SYS";
        fs::create_directories(drop.parent_path());
        std::string text = door_sys_;
        text.replace(text.find("\nJOHN CALLER\n"), 13, "\n" + visit.name + "\n");
        spit(drop, text);
        const std::string original = text;

        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        const int ns = s % 2 == 1 ? other_ns_ : -1;
        const int door_end = sv[1];
        NodeDir own;  // its stderr file
        own.door = door_dir_;
        DoorProcess door(own, {{"GATEWICK_COM1", "fd:5"}},
                         [ns, door_end] {
                             if (ns >= 0 && ::setns(ns, CLONE_NEWNS) != 0) _exit(126);
                             ::dup2(door_end, 5);
                         },
                         {"GW.CFG", "--dropfile", drop.string()}, env_or("GW_MULTIHOST_DOOR", door_binary()));
        ::close(sv[1]);
        RemoteCaller c(sv[0]);
        auto fault = [&](const std::string& what) {
            if (visit.fault.empty()) visit.fault = what + " (" + c.term.screen_text() + door.stderr_text() + ")";
        };
        auto killed = [&] {
            ::kill(-door.pid(), SIGKILL);
            door.wait(20000);
        };
        [&] {
            if (!c.wait_for(at_title_prompt, 60000)) return fault("no title");
            c.send("\r");
            if (visit.kill == Kill::kAtLookUp) {
                ::usleep(static_cast<useconds_t>(1000 * (v % 5)));
                return killed();
            }
            if (!c.wait_for(at_main_menu, 60000)) return fault("no main menu");
            c.send("V");
            if (!c.wait_text("[B]eginning")) return fault("no view menu");
            c.send("S");
            if (!c.wait_text("[N]ext  [P]rior  [Q]uit") || !c.wait_for([](const VtermCaller& t) { return screen_number(t) > 0; }))
                return fault("no screen");
            visit.reached_viewer = true;
            visit.first_screen = visit.last_screen = screen_number(c.term);
            for (int p = 0; p < visit.pages; ++p) {
                const int want = visit.last_screen + 1;
                c.send("N\r");
                if (!c.wait_for([want](const VtermCaller& t) { return screen_number(t) == want; }))
                    return fault("no screen " + std::to_string(want));
                visit.last_screen = want;
                if (visit.kill == Kill::kWhilePaging) return killed();
            }
            if (visit.kill == Kill::kWhilePaging) return killed();
            c.send("Q\r");
            if (visit.kill == Kill::kAfterSave) {
                ::usleep(static_cast<useconds_t>(2000 * (v % 3)));
                return killed();
            }
            if (!c.wait_for(at_main_menu)) return fault("no main menu after the viewer");
            visit.saved = true;
            c.send("Q");
            if (!c.wait_text("Thank you for playing!")) return fault("no farewell");
            c.send("\r");
            if (!door.wait(30000) || !door.exited_normally_with(0)) return fault("the door did not end well");
        }();
        if (door.running()) killed();

        // The drop file: the BBS's as written, or written back whole for this caller.
        const std::string now = slurp(on_brick(drop));
        if (now != original) {
            const std::vector<std::string> lines = lines_of(now, "\r\n");
            const bool whole = now.ends_with("\r\n") && lines.size() == static_cast<size_t>(kDoorSysLines) &&
                               lines[9] == visit.name;
            if (!whole) {
                visit.door_sys_ok = false;
                fault("DOOR.SYS left as " + std::to_string(now.size()) + " bytes");
            }
        } else if (visit.saved && visit.fault.empty()) {
            visit.door_sys_ok = false;
            fault("DOOR.SYS not written back");
        }
    }

    fs::path mount_, door_dir_;
    NodeDir template_;
    int other_ns_ = -1;
    std::string door_sys_;
    std::mutex mu_;
    std::condition_variable freed_;
    std::set<std::string> busy_;
    std::map<std::string, std::set<int>> possible_;
    std::set<std::string> saved_new_;
    std::vector<Visit> visits_;
    int wrong_place_ = 0;
};

void inside() {
    const bool safe = env_or("GW_MULTIHOST_SETTINGS") == "safe";
    Run run;
    run.go();
    std::vector<std::string> faults;
    std::map<std::string, int> f = run.judge(faults);
    std::ostringstream line;
    for (const char* k : {"visits", "killed", "records", "lost", "duplicate", "malformed", "wrong_place",
                          "drop_files_wrong", "bricks_differ"})
        line << k << "=" << f[k] << " ";
    std::ofstream(env_or("GW_MULTIHOST_RESULT")) << line.str() << "\n";
    for (size_t i = 0; i < faults.size() && i < 20; ++i) std::printf("  %s\n", faults[i].c_str());
    if (safe) {
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults: " << faults.front();
        for (const char* k : {"lost", "duplicate", "malformed", "wrong_place", "drop_files_wrong", "bricks_differ"})
            EXPECT_EQ(f[k], 0) << k;
    }
}

// --- the test as ctest runs it ------------------------------------------------------------

struct Outcome {
    int status = -1;
    std::string result, errors;
};

// A configuration's run takes seconds; one that has not ended by then is stuck (doors
// waiting on the volume's client for ever, seen once under GlusterFS's defaults with a
// loaded machine) and is killed with its namespaces, which ends the client's waits too.
constexpr int kRunDeadlineSeconds = 180;

// One run of the script with this test inside; killed with the test, or at the deadline.
Outcome run_inside(const std::string& kind, const std::string& settings, const fs::path& scratch) {
    const fs::path result = scratch / (kind + "-" + settings + ".result");
    const fs::path errors = scratch / (kind + "-" + settings + ".stderr");
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) _exit(1);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, 2);
        // The script's scratch directory too, so a run killed at its deadline leaves
        // nothing behind once the test removes its own.
        ::setenv("TMPDIR", scratch.c_str(), 1);
        ::setenv("GW_MULTIHOST_SETTINGS", settings.c_str(), 1);
        ::setenv("GW_MULTIHOST_RESULT", result.c_str(), 1);
        const std::string script = (source_dir() / "tests/support/gluster_scratch.sh").string();
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string filter = "--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + ".*";
        ::execl("/bin/bash", "bash", script.c_str(), kind.c_str(), settings.c_str(), self.c_str(), filter.c_str(),
                static_cast<char*>(nullptr));
        _exit(127);
    }
    Outcome o;
    int st = 0;
    const bool stuck = !wait_child(pid, st, kRunDeadlineSeconds * 1000);
    if (stuck) {
        ::kill(pid, SIGKILL);  // unshare --kill-child: every process of the run goes
        ::waitpid(pid, &st, 0);
    }
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.result = slurp(result);
    o.errors = slurp(errors);
    if (stuck) {
        o.result = "stuck: killed after " + std::to_string(kRunDeadlineSeconds) + " s\n";
        o.errors = o.result + o.errors;
    }
    return o;
}

TEST(Multihost, TwoMachinesOnGlusterFsLoseNoCallerWithTheDocumentedSettings) {
    if (!env_or("GW_GLUSTER_MOUNT").empty()) return inside();

    char templ[] = "/tmp/gw-multihost-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const fs::path scratch = templ;
    std::string report;
    for (const char* settings : {"safe", "default"}) {
        for (const char* kind : {"dist", "replica"}) {
            const Outcome o = run_inside(kind, settings, scratch);
            if (o.status == 77) {
                fs::remove_all(scratch);
                GTEST_SKIP() << o.errors;
            }
            report += std::string(kind) + " " + settings + ": " + (o.result.empty() ? "(no result)\n" : o.result);
            if (std::string(settings) == "safe") {
                EXPECT_EQ(o.status, 0) << kind << " " << settings << ": " << o.errors.substr(0, 4000);
            }
            RecordProperty(std::string(kind) + "_" + settings, o.result);
        }
    }
    std::printf("%s", report.c_str());
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace gw::test
