// Ready door directories for whole-run tests of the door kit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/harness.h"

namespace gw::test {

// A caller on COM1 described by DORINFO1.DEF (plain terminal, graphics on), the door's
// configuration in GW.CFG, and the command line "GW.CFG" plus extra switches.
inline void dorinfo_caller(TestMachine& tm, int minutes_left = 60,
                           std::vector<std::string> switches = {}) {
    tm.write_file("GW.CFG", "DORINFO1.DEF\r\nTest BBS\r\nJane\r\nSysop\r\n");
    tm.write_file("DORINFO1.DEF",
                  "TEST BBS\r\nJANE\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\n"
                  "SPRINGFIELD\r\n1\r\n100\r\n" +
                      std::to_string(minutes_left) + "\r\n-1\r\n");
    tm.args = {"GW.CFG"};
    tm.args.insert(tm.args.end(), switches.begin(), switches.end());
}

// Everything the caller was sent from position `from` on.
inline std::string sent_since(const TestMachine& tm, size_t from) {
    return from >= tm.line.sent.size() ? std::string() : tm.line.sent.substr(from);
}

inline size_t count_of(std::string_view text, std::string_view piece) {
    size_t n = 0;
    if (piece.empty()) return 0;  // an empty piece would be found at every position forever
    for (size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

}  // namespace gw::test
