/*
 * Turns the bytes of a gallery catalogue into screen names and back, and checks and completes such
 * names. It works on bytes already in memory and keeps no state. Names read from a catalogue are
 * only trimmed, so plain_dos_name must be asked separately, before the suffix with its dot is
 * added.
 */
#include "app/gallery_catalog.h"

#include "door/text_file.h"
#include "platform/text_lines.h"

#include <algorithm>
#include <cstring>

namespace gw {

std::vector<std::string> catalogue_slots(std::string_view file_bytes) {
    std::vector<std::string> slots;
    size_t records = file_bytes.size() / kGalleryRecordSize;
    slots.reserve(records * kGallerySlots);
    for (size_t i = 0; i < records * kGallerySlots; ++i)
        slots.emplace_back(file_bytes.substr(i * kSlotWidth, kSlotWidth));
    return slots;
}

bool slot_empty(std::string_view slot) { return trimmed(slot).empty(); }

std::vector<std::string> catalogue_names(std::string_view file_bytes, size_t most) {
    // Walks the slots in place and stops at the last name wanted, so a huge catalogue
    // costs no more than the part that is used.
    std::vector<std::string> names;
    // Dividing first drops a short tail: 1,700 bytes give 2 records and so 200 slots, not 212.
    size_t slots = file_bytes.size() / kGalleryRecordSize * kGallerySlots;
    for (size_t i = 0; i < slots && names.size() < most; ++i) {
        std::string_view slot = file_bytes.substr(i * kSlotWidth, kSlotWidth);
        if (!slot_empty(slot)) names.emplace_back(trimmed(slot));
    }
    return names;
}

std::string catalogue_record(const std::vector<std::string>& names) {
    std::string record(kGalleryRecordSize, ' ');
    // Each name overwrites as many blanks as it has bytes, at most 8, so the record stays 800
    // bytes long.
    for (size_t i = 0; i < names.size() && i < kGallerySlots; ++i)
        record.replace(i * kSlotWidth, std::min<size_t>(names[i].size(), kSlotWidth),
                       names[i].substr(0, kSlotWidth));
    return record;
}

bool plain_dos_name(std::string_view name) {
    if (name.empty() || name.size() > static_cast<size_t>(kSlotWidth)) return false;
    for (unsigned char c : name) {
        // Also turns away NUL, which strchr below would match as the end of its list; bytes above
        // 127 pass.
        if (c < 33 || c == 127) return false;
        if (std::strchr("\"*+,./:;<=>?[\\]|", c)) return false;
    }
    return true;
}

std::string screen_file_name(std::string_view name) {
    std::string file(trimmed(name));
    file += kScreenSuffix;
    return file;
}

int screen_line_count(std::string_view file_bytes) {
    return static_cast<int>(count_text_lines(file_bytes));
}

}  // namespace gw
