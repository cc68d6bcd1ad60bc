// PLAYERS.DAT: one 43-byte record per caller (name 30, last read 3, date 10), kept as
// the kit's shared record file (<gatewick/records.h>), which several nodes may read and
// write at once, on one machine or several:
// - the look-up reads the file in pieces under shared locks, watching the caller's line;
// - a returning caller's save writes the record found only while it still holds the
//   caller's name (read again under the record's lock): a file the sysop edited,
//   replaced or cut meanwhile sends the save to a fresh look-up instead;
// - a new caller's save (and that fresh look-up) holds the append lock while it looks
//   for the caller among the records added since, and writes there or appends: two
//   nodes never append at once, and the same new caller on two nodes ends with one
//   record.
// A caller the BBS names by an alias whose record is under the real name keeps it: the
// record is found by the real name and carried on under the alias.
//
// A lock another process holds is waited for watching the caller's line; after 30
// seconds the run ends in the report. Record numbers are 32-bit: the file's format has
// no limit of its own, so callers past record 32,767 are found and written like any
// other.
#include <gatewick/records.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace gw {
namespace {

constexpr size_t kRecordSize = 43;
constexpr size_t kNameWidth = 30;
constexpr size_t kLastReadWidth = 3;
constexpr size_t kDateWidth = 10;

// A caller's name as the records are compared with it: trimmed and upper-cased once, so
// a record's name field is compared where it lies, without building a string.
class NameKey {
public:
    explicit NameKey(std::string_view name)
        : key_(upper_ascii(trim_blanks(name))), first_(key_.empty() ? ' ' : key_[0]) {}

    bool same_as(const NameKey& other) const { return key_ == other.key_; }

    // The field, trimmed and upper-cased, is the key (so a trimmed name longer than the
    // field matches no record).
    bool matches(const char* field) const {
        // Most records differ in the first byte: decided before any loop.
        if (field[0] != ' ' && upper(field[0]) != first_) return false;
        size_t from = 0;
        while (from < kNameWidth && field[from] == ' ') ++from;
        if (kNameWidth - from < key_.size()) return false;
        for (size_t i = 0; i < key_.size(); ++i)
            if (upper(field[from + i]) != key_[i]) return false;
        for (size_t i = from + key_.size(); i < kNameWidth; ++i)
            if (field[i] != ' ') return false;
        return true;
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    std::string key_;
    char first_;  // of the key; a blank for the empty key, which only a blank field matches
};

Text fit(std::string_view s, size_t width) {
    Text out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// A record number past the end, which must still fit the record number.
int32_t next_record(int64_t count) {
    if (count + 1 > std::numeric_limits<int32_t>::max()) throw DoorError(63, "PLAYERS.DAT: too many records");
    return static_cast<int32_t>(count + 1);
}

RecordFile players(const BillboardState& bb) { return {bb.players_path, kRecordSize}; }

// The test of a record by its name field.
auto name_is(const NameKey& key) {
    return [&key](std::string_view rec) { return key.matches(rec.data()); };
}

}  // namespace

void find_caller_record(Door& door, BillboardState& bb) {
    bb.record_found = false;
    const RecordFile file = players(bb);
    const NameKey key(door.user_name);
    bb.look_up = find_record(door, file, name_is(key));
    if (bb.look_up.number == 0 && !door.user_real_name.empty()) {
        // An alias without a record of its own: the caller's record under the real name.
        const NameKey real(door.user_real_name);
        if (!real.same_as(key)) {
            FoundRecord by_real = find_record(door, file, name_is(real));
            if (by_real.number != 0) bb.look_up = std::move(by_real);
        }
    }
    if (bb.look_up.number != 0) {
        const std::string_view rec = bb.look_up.record;
        bb.record_found = true;
        bb.last_read_text = Text(rec.substr(kNameWidth, kLastReadWidth));
        bb.found_name = Text(rec.substr(0, kNameWidth));
        // Carried on under the name the BBS gives now (the alias) when found by another.
        bb.stored_name = NameKey(bb.found_name).same_as(key) ? bb.found_name : door.user_name;
        bb.record_number = static_cast<int32_t>(bb.look_up.number);
        return;
    }
    bb.stored_name = door.user_name;
    bb.found_name = door.user_name;
    bb.last_read_text = "0";
    bb.record_number = next_record(bb.look_up.count);
}

void save_caller_record(Door& door, BillboardState& bb) {
    const RecordFile file = players(bb);
    const int n = bb.last_read < 0 ? -bb.last_read : bb.last_read;  // digits only, no sign
    const Text tail = fit(std::to_string(n), kLastReadWidth) + fit(door.machine.clock.now().date_text(), kDateWidth);
    const NameKey found(bb.found_name);
    if (bb.record_found &&
        update_record_if(door, file, bb.record_number, fit(bb.stored_name, kNameWidth) + tail, name_is(found))) {
        bb.found_name = bb.stored_name;
        return;
    }
    // A new caller, or a record no longer where the look-up found it: the caller's record
    // among those added since the look-up (all of them when the file was changed since),
    // else a new one at the end. The name the BBS gives and the one found are both the
    // caller's.
    const NameKey given(bb.stored_name);
    const FoundRecord* since = bb.record_found ? nullptr : &bb.look_up;
    Text written;
    const int64_t number = put_record(
        door, file, [&](std::string_view rec) { return given.matches(rec.data()) || found.matches(rec.data()); },
        [&](std::string_view rec) {
            // A record found under the name the BBS gives keeps its own spelling of it.
            const bool own = !rec.empty() && given.matches(rec.data());
            written = own ? Text(rec.substr(0, kNameWidth)) : bb.stored_name;
            return fit(written, kNameWidth) + tail;
        },
        since);
    bb.record_number = next_record(number - 1);
    bb.record_found = true;  // later saves in this run overwrite the same record
    bb.stored_name = written;
    bb.found_name = written;
}

}  // namespace gw
