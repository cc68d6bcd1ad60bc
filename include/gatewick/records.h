// <gatewick/records.h>: a file of fixed-size records that the door's nodes share (a
// score list, a wall, who was here).
//
// Several nodes, on one machine or on several sharing the door directory, may read and
// write the file at once. Every call opens it (creating it empty when missing), takes a
// POSIX byte-range lock on just what it touches, does its work and closes it again, so
// the file is never held while the door waits for a key. A reader never sees half of a
// record, two appends never take one place, and a node killed at any point leaves
// every record whole. A lock another node holds is waited for in short sleeps, with the
// caller's line watched as get_input watches it (a hang-up meanwhile ends the run as
// usual); after 30 seconds the run ends in the fatal report, as it does when the file
// cannot be opened, read or written. A door never locks the file itself.
//
// Records are numbered from 1. The record count is the file's length divided by the
// record size: an incomplete tail (a record cut short by a full disk, or an editor) is
// never read and is overwritten by the next append.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gatewick/state.h>

namespace gw {

// The file, named as the door's other files are (relative to the door directory; DOS
// names and drive letters work), and the size of each record in bytes.
struct RecordFile {
    std::string path;
    size_t record_size;
};

// Every whole record, in file order, read under one shared lock of the whole file.
std::vector<std::string> read_records(Door& door, const RecordFile& file);

// Writes the record (exactly record_size bytes) after the last whole record; returns
// its number.
int64_t append_record(Door& door, const RecordFile& file, std::string_view record);

// Overwrites record `number` (from 1) with `record` (exactly record_size bytes). A
// number past the last whole record ends the run in the fatal report: nothing is ever
// written past the end of the file but one appended record.
void update_record(Door& door, const RecordFile& file, int64_t number, std::string_view record);

// A test of one record's bytes (record_size of them).
using RecordTest = std::function<bool(std::string_view record)>;

// What find_record saw.
struct FoundRecord {
    int64_t number = 0;  // of the first record that passed, from 1; 0: none did
    std::string record;  // its bytes
    int64_t count = 0;   // the whole records the file held when the look-up began
    uint64_t file_id = 0;  // which file that was (another one after a rename over it)
};

// The first record from number `from` on that passes `test` (any callable taking the
// record's bytes as a std::string_view and returning bool). The file is read in pieces
// of 256 KiB under shared locks (one for each 4 MiB), with the caller's line watched
// between pieces: a file of any size costs one piece of memory, and other nodes' writes
// wait for 4 MiB of reading at most. The test runs inline, so a look-up of many records
// costs little more than reading them.
template <class Test>
FoundRecord find_record(Door& door, const RecordFile& file, Test&& test, int64_t from = 1);

// What find_record is built on: `test` is given a piece of whole records at a time and
// returns the index (from 0) of the first that passes in it, or -1.
using PieceTest = std::function<int64_t(std::string_view piece)>;
FoundRecord find_record_in_pieces(Door& door, const RecordFile& file, const PieceTest& test,
                                  int64_t from = 1);

// Overwrites record `number` only while it still passes `still` (read again under the
// record's exclusive lock); returns false, writing nothing, when it does not or when the
// file no longer reaches it (edited, replaced or cut since the door read it).
bool update_record_if(Door& door, const RecordFile& file, int64_t number, std::string_view record,
                      const RecordTest& still);

// One record per key, for files that several nodes may add the same key to at once:
// under the append lock (so no other node appends meanwhile) looks for the first record
// that passes `test` and overwrites it with make(its bytes), else appends make("").
// Returns the record's number. Given the look-up the door made earlier with the same
// test, only the records added since are read, unless the file was replaced or cut
// since; the whole file is read otherwise.
int64_t put_record(Door& door, const RecordFile& file, const RecordTest& test,
                   const std::function<std::string(std::string_view found)>& make,
                   const FoundRecord* since = nullptr);

template <class Test>
FoundRecord find_record(Door& door, const RecordFile& file, Test&& test, int64_t from) {
    const size_t size = file.record_size;
    return find_record_in_pieces(
        door, file,
        [&test, size](std::string_view piece) -> int64_t {
            for (size_t at = 0; at + size <= piece.size(); at += size)
                if (test(piece.substr(at, size))) return static_cast<int64_t>(at / size);
            return -1;
        },
        from);
}

}  // namespace gw
