// glimmer_gallery: the sysop's tool for the gallery catalogue ANSIINFO.DAT, which the
// door only reads. Lists the screens with their state, adds and removes names, and
// checks a gallery the way the door will see it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <ansilove.h>
#include <gd.h>
#include <gdfonts.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/app_state.h"
#include "app/gallery_catalog.h"
#include "door/text_file.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/text_lines.h"

namespace {

using namespace gw;

const char kUsage[] =
    "Usage: glimmer_gallery [--dir DIR] COMMAND [NAME...]\n"
    "\n"
    "Keeps the gallery catalogue ANSIINFO.DAT of ANSI Glimmerboards in the door's\n"
    "directory (DIR, default the current directory). Each name stands for the screen\n"
    "file NAME.ANS beside it.\n"
    "\n"
    "Commands:\n"
    "  list           show every catalogue slot: the file, its lines, whether the door\n"
    "                 shows it or refuses it as too long, and its SAUCE title and author\n"
    "  add NAME...    append names (DOS base names of 1 to 8 characters, no extension;\n"
    "                 a trailing .ANS is dropped); at most 100 names, no duplicates\n"
    "  remove NAME... take names out; the rest move up so the slots stay packed\n"
    "  check          report every problem (missing file, too long, bad name, gap,\n"
    "                 duplicate, more than 100 names) and warn about screens without\n"
    "                 CR line ends; exits with status 1 when there is a problem\n"
    "  preview [NAME...] --out OUTDIR\n"
    "                 draw each screen of the catalogue (or each NAME) as a caller's\n"
    "                 80-column CP437 terminal shows it, to OUTDIR/NAME.png, and all of\n"
    "                 them as labelled thumbnails on OUTDIR/gallery.png; a screen that\n"
    "                 cannot be drawn is reported and skipped (exit status 1)\n"
    "\n"
    "add refuses a screen file that is missing, unreadable or longer than the door\n"
    "shows, leaving the catalogue as it was; add --force NAME... adds it all the same.\n"
    "add and remove write ANSIINFO.DAT packed from slot 1 in the door's format\n"
    "(800-byte records of 8-character slots), through a temporary file that replaces\n"
    "the catalogue in one step, so a failed run never leaves a half-written catalogue.\n"
    "Screens may have at most 19 lines; the door refuses longer ones.\n"
    "\n"
    "  glimmer_gallery --help | --version\n";

struct Options {
    std::string dir = ".";
    std::string command;
    std::vector<std::string> names;
    bool force = false;       // add: take screens the door would refuse
    std::string out;          // preview: where the pictures go
};

std::string upper(std::string_view s) { return upper_ascii(s); }

struct Sauce {
    std::string title, author, group;
};

// A SAUCE text field, blanks and NULs trimmed, in UTF-8 for the sysop's terminal.
std::string sauce_field(std::string_view rec, size_t off, size_t len) {
    std::string s(rec.substr(off, len));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return cp437_to_utf8(s);
}

std::optional<Sauce> read_sauce(std::string_view bytes) {
    if (bytes.size() < 128) return std::nullopt;
    std::string_view rec = bytes.substr(bytes.size() - 128);
    if (rec.substr(0, 7) != "SAUCE00") return std::nullopt;
    return Sauce{sauce_field(rec, 7, 35), sauce_field(rec, 42, 20), sauce_field(rec, 62, 20)};
}

struct ScreenInfo {
    bool present = false;
    int lines = 0;
    bool has_cr = false;
    bool empty = false;
    std::optional<Sauce> sauce;
    std::string error;  // the file exists but cannot be read
};

ScreenInfo inspect(const DosFiles& files, const std::string& name) {
    ScreenInfo info;
    std::string file = screen_file_name(name);
    if (!files.exists(file)) return info;
    info.present = true;
    try {
        std::string bytes = files.read_text(file);  // as the door reads it
        info.lines = screen_line_count(bytes);
        info.empty = bytes.empty();
        info.has_cr = bytes.find('\r') != std::string::npos;
        info.sauce = read_sauce(bytes);
    } catch (const DoorError& e) {
        info.error = e.what();
    }
    return info;
}

std::string printable(std::string_view slot) {
    std::string out;
    for (unsigned char c : slot) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

struct Catalogue {
    bool exists = false;
    std::string bytes;
};

Catalogue read_catalogue(const DosFiles& files) {
    Catalogue c;
    if (!files.exists("ANSIINFO.DAT")) return c;
    c.exists = true;
    c.bytes = files.read_file("ANSIINFO.DAT");
    return c;
}

// Replaces ANSIINFO.DAT in one step: a temporary file in the same directory, written,
// flushed to disk, then renamed over the catalogue.
void write_catalogue(const DosFiles& files, const std::vector<std::string>& names) {
    std::string target = files.host_path("ANSIINFO.DAT");
    size_t slash = target.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string tmpl = dir + "/.ANSIINFO.DAT.XXXXXX";
    std::vector<char> path(tmpl.begin(), tmpl.end());
    path.push_back('\0');
    int fd = ::mkstemp(path.data());
    if (fd < 0) throw DoorError(error_code_from_errno(errno), "cannot create a file in " + dir);
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(path.data());
        throw DoorError(error_code_from_errno(err), std::string(what) + " " + path.data() + ": " + std::strerror(err));
    };
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail("cannot set the mode of");
    std::string data = names.empty() ? std::string() : catalogue_record(names);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) fail("cannot flush");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(path.data());
        throw DoorError(error_code_from_errno(err), std::string("cannot close ") + path.data());
    }
    if (::rename(path.data(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(path.data());
        throw DoorError(error_code_from_errno(err), "cannot replace " + target + ": " + std::strerror(err));
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string status_text(const ScreenInfo& s) {
    if (!s.present) return "missing file";
    if (!s.error.empty()) return "unreadable: " + s.error;
    if (screen_too_long(s.lines))
        return "refused: " + std::to_string(s.lines - kMaxScreenLines) + " line(s) too long";
    if (s.empty) return "shown (empty file)";
    return "shown";
}

int cmd_list(const DosFiles& files) {
    Catalogue cat = read_catalogue(files);
    if (!cat.exists) {
        std::printf("No ANSIINFO.DAT in %s: the gallery is empty.\n", files.door_dir().c_str());
        return 0;
    }
    std::vector<std::string> slots = catalogue_slots(cat.bytes);
    std::printf("%-5s %-8s %-12s %5s  %-30s %s\n", "Slot", "Name", "File", "Lines", "Status", "SAUCE");
    int shown = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slot_empty(slots[i])) continue;
        std::string name(trim_blanks(slots[i]));
        ScreenInfo info = inspect(files, name);
        std::string lines = info.present && info.error.empty() ? std::to_string(info.lines) : "-";
        std::string sauce;
        if (info.sauce) {
            sauce = "\"" + info.sauce->title + "\"";
            if (!info.sauce->author.empty()) sauce += " by " + info.sauce->author;
            if (!info.sauce->group.empty()) sauce += " / " + info.sauce->group;
        }
        std::string slot_no = std::to_string(i % kGallerySlots + 1);
        if (i >= static_cast<size_t>(kGallerySlots)) slot_no = std::to_string(i / kGallerySlots + 1) + ":" + slot_no;
        std::printf("%5s %-8s %-12s %5s  %-30s %s\n", slot_no.c_str(), printable(name).c_str(),
                    printable(screen_file_name(name)).c_str(), lines.c_str(), status_text(info).c_str(),
                    sauce.c_str());
        ++shown;
    }
    std::printf("%d screen(s) in the catalogue.\n", shown);
    return 0;
}

int cmd_check(const DosFiles& files) {
    Catalogue cat = read_catalogue(files);
    int problems = 0, warnings = 0;
    auto problem = [&](const std::string& s) {
        std::printf("problem: %s\n", s.c_str());
        ++problems;
    };
    auto warning = [&](const std::string& s) {
        std::printf("warning: %s\n", s.c_str());
        ++warnings;
    };
    if (!cat.exists) {
        std::printf("No ANSIINFO.DAT: the gallery is empty (the door creates an empty catalogue).\n");
        return 0;
    }
    if (cat.bytes.size() % kGalleryRecordSize != 0)
        warning("ANSIINFO.DAT is " + std::to_string(cat.bytes.size()) + " bytes, not a multiple of " +
                std::to_string(kGalleryRecordSize) + "; the door ignores the last " +
                std::to_string(cat.bytes.size() % kGalleryRecordSize) + " bytes");
    std::vector<std::string> slots = catalogue_slots(cat.bytes);
    bool seen_gap = false;
    int names = 0;
    std::vector<std::string> seen;
    for (size_t i = 0; i < slots.size(); ++i) {
        std::string where = "slot " + std::to_string(i + 1);
        if (i >= static_cast<size_t>(kGallerySlots))
            where = "record " + std::to_string(i / kGallerySlots + 1) + " slot " + std::to_string(i % kGallerySlots + 1);
        if (slot_empty(slots[i])) {
            seen_gap = true;
            continue;
        }
        ++names;
        std::string name(trim_blanks(slots[i]));
        if (i >= static_cast<size_t>(kGallerySlots))
            problem(where + ": " + printable(name) + " lies in a second record (one record of 100 slots only)");
        else if (seen_gap)
            problem(where + ": gap before " + printable(name) + " (the names must be packed from slot 1)");
        if (!plain_dos_name(name)) {  // the door never opens such a name
            problem(where + ": bad name \"" + printable(slots[i]) + "\" (a DOS base name of 1 to 8 characters)");
            continue;
        }
        for (const std::string& s : seen)
            if (upper(s) == upper(name)) problem(where + ": " + name + " is listed twice");
        seen.push_back(name);
        ScreenInfo info = inspect(files, name);
        std::string file = screen_file_name(name);
        if (!info.present) {
            problem(where + ": missing file " + file + " (the door stops when a caller reaches it)");
        } else if (!info.error.empty()) {
            problem(where + ": " + file + " cannot be read: " + info.error);
        } else {
            if (screen_too_long(info.lines))
                problem(where + ": " + file + " has " + std::to_string(info.lines) + " lines, " +
                        std::to_string(info.lines - kMaxScreenLines) + " too long (at most " +
                        std::to_string(kMaxScreenLines) + "; the door refuses it)");
            if (!info.empty && !info.has_cr)
                warning(where + ": " + file + " has no CR line ends (the door reads it as one line)");
        }
    }
    if (names > kGallerySlots) problem(std::to_string(names) + " names; the door pages through 100 at most");
    std::printf("%d screen(s), %d problem(s), %d warning(s).\n", names, problems, warnings);
    return problems ? 1 : 0;
}

std::string base_of(const std::string& arg) {
    std::string n = arg;
    if (n.size() > 4 && upper(n.substr(n.size() - 4)) == ".ANS") n.resize(n.size() - 4);
    return n;
}

// Why the door could not show a screen file, or "" when it can.
std::string refusal(const DosFiles& files, const std::string& name) {
    const std::string file = screen_file_name(name);
    ScreenInfo info = inspect(files, name);
    if (!info.present) return file + " does not exist (the door stops when a caller reaches it)";
    if (!info.error.empty()) return file + " cannot be read: " + info.error;
    if (screen_too_long(info.lines))
        return file + " has " + std::to_string(info.lines) + " lines, " +
               std::to_string(info.lines - kMaxScreenLines) + " too long (at most " +
               std::to_string(kMaxScreenLines) + "; the door refuses it)";
    return {};
}

int cmd_add(const DosFiles& files, const std::vector<std::string>& args, bool force) {
    Catalogue cat = read_catalogue(files);
    std::vector<std::string> names = catalogue_names(cat.bytes);
    for (const std::string& arg : args) {
        std::string name = base_of(arg);
        if (!plain_dos_name(name)) {
            std::fprintf(stderr, "glimmer_gallery: bad name \"%s\": a DOS base name of 1 to 8 characters "
                                 "(letters, digits, ! # $ %% & ' ( ) - @ ^ _ ` { } ~)\n", printable(arg).c_str());
            return 1;
        }
        for (const std::string& n : names)
            if (upper(n) == upper(name)) {
                std::fprintf(stderr, "glimmer_gallery: %s is already in the catalogue\n", name.c_str());
                return 1;
            }
        if (names.size() >= static_cast<size_t>(kGallerySlots)) {
            std::fprintf(stderr, "glimmer_gallery: the catalogue is full (100 screens)\n");
            return 1;
        }
        if (std::string why = refusal(files, name); !why.empty()) {
            if (!force) {
                std::fprintf(stderr, "glimmer_gallery: %s; nothing added (--force adds it all the same)\n",
                             why.c_str());
                return 1;
            }
            std::fprintf(stderr, "glimmer_gallery: warning: %s\n", why.c_str());
        }
        names.push_back(name);
    }
    write_catalogue(files, names);
    std::printf("%zu screen(s) in the catalogue.\n", names.size());
    return 0;
}

int cmd_remove(const DosFiles& files, const std::vector<std::string>& args) {
    Catalogue cat = read_catalogue(files);
    std::vector<std::string> names = catalogue_names(cat.bytes);
    for (const std::string& arg : args) {
        std::string name = base_of(arg);
        bool found = false;
        for (size_t i = 0; i < names.size(); ++i)
            if (upper(names[i]) == upper(name)) {
                names.erase(names.begin() + static_cast<long>(i));
                found = true;
                break;
            }
        if (!found) {
            std::fprintf(stderr, "glimmer_gallery: %s is not in the catalogue\n", printable(name).c_str());
            return 1;
        }
    }
    write_catalogue(files, names);
    std::printf("%zu screen(s) in the catalogue.\n", names.size());
    return 0;
}

// ---- preview: the screens as pictures --------------------------------------------

// What a caller's terminal receives for a screen file: the door sends it line by line
// with CR LF, or, when a line moves the cursor without a count, in one piece with no
// line ends at all (the rows then follow each other by wrapping at column 80).
std::string caller_bytes(std::string_view file_bytes) {
    const std::vector<std::string> lines = read_text_lines(file_bytes);
    const bool one_piece =
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return moves_cursor(l); });
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        if (!one_piece) out += "\r\n";
    }
    return out;
}

struct GdImageFree {
    void operator()(gdImagePtr im) const { gdImageDestroy(im); }
};
using Image = std::unique_ptr<gdImage, GdImageFree>;

struct Picture {
    std::string png;
    Image image;
};

// Draws the bytes on an 80-column terminal with the IBM PC 80x25 font, iCE colours
// off (bold-blink blinks, it does not brighten the background).
std::optional<Picture> render_screen(std::string bytes, std::string& error) {
    if (bytes.empty()) bytes = "\r\n";  // an empty screen: one blank row
    ansilove_ctx ctx;
    ansilove_options options;
    if (ansilove_init(&ctx, &options) != 0) {
        error = "cannot start the renderer";
        return std::nullopt;
    }
    // The renderer reads the bytes in place; they stay ours (nothing was mapped).
    ctx.buffer = reinterpret_cast<uint8_t*>(bytes.data());
    ctx.length = bytes.size();
    ctx.maplen = 0;
    options.columns = 80;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 8;
    options.icecolors = false;
    std::optional<Picture> picture;
    if (ansilove_ansi(&ctx, &options) == 0 && ctx.png.buffer && ctx.png.length > 0) {
        Picture p;
        p.png.assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length));
        p.image.reset(gdImageCreateFromPngPtr(ctx.png.length, ctx.png.buffer));
        if (p.image)
            picture = std::move(p);
        else
            error = "the renderer gave no readable picture";
    } else {
        const char* why = ansilove_error(&ctx);
        error = std::string("cannot be drawn: ") + (why ? why : "renderer error");
    }
    ctx.buffer = nullptr;
    ctx.length = 0;
    ansilove_clean(&ctx);
    return picture;
}

bool write_bytes(const std::string& path, std::string_view data, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const int err = errno;
    if (std::fclose(f) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : err);
        return false;
    }
    return true;
}

// The contact sheet: each screen's first 25 rows (an 80x25 terminal's worth, 640x400)
// at half size on a black screen, its name under it, four to a row.
constexpr int kSheetColumns = 4;
constexpr int kScreenWidth = 640, kScreenHeight = 400;
constexpr int kThumbWidth = kScreenWidth / 2, kThumbHeight = kScreenHeight / 2;
constexpr int kGap = 10, kLabelHeight = 18;

struct Sheet {
    int columns = 0, rows = 0, width = 0, height = 0;
};

Sheet sheet_layout(size_t count) {
    Sheet s;
    s.columns = static_cast<int>(std::min<size_t>(count, kSheetColumns));
    s.rows = static_cast<int>((count + kSheetColumns - 1) / kSheetColumns);
    s.width = kGap + s.columns * (kThumbWidth + kGap);
    s.height = kGap + s.rows * (kThumbHeight + kLabelHeight + kGap);
    return s;
}

bool write_sheet(const std::string& path, const std::vector<std::pair<std::string, Picture>>& shots,
                 const Sheet& layout, std::string& error) {
    Image sheet(gdImageCreateTrueColor(layout.width, layout.height));
    if (!sheet) {
        error = "cannot make a picture of " + std::to_string(layout.width) + "x" + std::to_string(layout.height);
        return false;
    }
    const int background = gdImageColorAllocate(sheet.get(), 0x30, 0x30, 0x30);
    const int black = gdImageColorAllocate(sheet.get(), 0, 0, 0);
    const int label = gdImageColorAllocate(sheet.get(), 0xc0, 0xc0, 0xc0);
    gdImageFilledRectangle(sheet.get(), 0, 0, layout.width - 1, layout.height - 1, background);
    gdFontPtr font = gdFontGetSmall();
    for (size_t i = 0; i < shots.size(); ++i) {
        const int x = kGap + static_cast<int>(i % kSheetColumns) * (kThumbWidth + kGap);
        const int y = kGap + static_cast<int>(i / kSheetColumns) * (kThumbHeight + kLabelHeight + kGap);
        gdImageFilledRectangle(sheet.get(), x, y, x + kThumbWidth - 1, y + kThumbHeight - 1, black);
        gdImagePtr src = shots[i].second.image.get();
        const int src_w = std::min(gdImageSX(src), kScreenWidth);
        const int src_h = std::min(gdImageSY(src), kScreenHeight);
        gdImageCopyResampled(sheet.get(), src, x, y, 0, 0, src_w * kThumbWidth / kScreenWidth,
                             src_h * kThumbHeight / kScreenHeight, src_w, src_h);
        std::string name = shots[i].first;
        const int text_w = static_cast<int>(name.size()) * font->w;
        gdImageString(sheet.get(), font, x + (kThumbWidth - text_w) / 2,
                      y + kThumbHeight + (kLabelHeight - font->h) / 2,
                      reinterpret_cast<unsigned char*>(name.data()), label);
    }
    int size = 0;
    void* png = gdImagePngPtr(sheet.get(), &size);
    if (!png) {
        error = "cannot encode " + path;
        return false;
    }
    const bool ok = write_bytes(path, std::string_view(static_cast<const char*>(png), static_cast<size_t>(size)), error);
    gdFree(png);
    return ok;
}

int cmd_preview(const DosFiles& files, const std::vector<std::string>& args, const std::string& out_dir) {
    std::vector<std::string> names;
    if (args.empty())
        names = catalogue_names(read_catalogue(files).bytes);
    else
        for (const std::string& arg : args) names.push_back(base_of(arg));
    if (names.empty()) {
        std::printf("The catalogue is empty: nothing to preview.\n");
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec || !std::filesystem::is_directory(out_dir)) {
        std::fprintf(stderr, "glimmer_gallery: cannot make the directory %s: %s\n", out_dir.c_str(),
                     ec ? ec.message().c_str() : "not a directory");
        return 1;
    }
    int skipped = 0;
    auto skip = [&](const std::string& what) {
        std::fprintf(stderr, "glimmer_gallery: %s; skipped\n", what.c_str());
        ++skipped;
    };
    std::vector<std::pair<std::string, Picture>> shots;
    for (const std::string& name : names) {
        if (!plain_dos_name(name)) {
            skip("\"" + printable(name) + "\" is not a plain DOS file name (the door never opens it)");
            continue;
        }
        const std::string file = screen_file_name(name);
        if (!files.exists(file)) {
            skip("missing file " + file);
            continue;
        }
        std::string bytes;
        try {
            bytes = files.read_text(file);
        } catch (const DoorError& e) {
            skip(file + " cannot be read: " + e.what());
            continue;
        }
        std::string error;
        std::optional<Picture> picture = render_screen(caller_bytes(bytes), error);
        if (!picture) {
            skip(file + " " + error);
            continue;
        }
        const std::string path = out_dir + "/" + name + ".png";
        if (!write_bytes(path, picture->png, error)) {
            skip(error);
            continue;
        }
        const int lines = screen_line_count(bytes);
        std::string note;
        if (screen_too_long(lines))
            note = " (the door refuses it: " + std::to_string(lines - kMaxScreenLines) + " line(s) too long)";
        std::printf("%s: %s, %dx%d%s\n", file.c_str(), path.c_str(), gdImageSX(picture->image.get()),
                    gdImageSY(picture->image.get()), note.c_str());
        shots.emplace_back(name, std::move(*picture));
    }
    if (!shots.empty()) {
        const Sheet layout = sheet_layout(shots.size());
        const std::string path = out_dir + "/gallery.png";
        std::string error;
        if (!write_sheet(path, shots, layout, error)) {
            std::fprintf(stderr, "glimmer_gallery: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s: %zu screen(s), %d column(s) x %d row(s) of %dx%d thumbnails, %dx%d\n", path.c_str(),
                    shots.size(), layout.columns, layout.rows, kThumbWidth, kThumbHeight, layout.width,
                    layout.height);
    }
    return skipped ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "--version") {
            std::printf("glimmer_gallery (%s) %s\n", std::string(kDoorName).c_str(),
                        trim_blanks(kDoorVersion).c_str());
            return 0;
        }
        if (args[i] == "--dir" && i + 1 < args.size()) {
            opt.dir = args[++i];
            continue;
        }
        break;
    }
    if (i >= args.size()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    opt.command = args[i++];
    bool have_out = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--force" && opt.command == "add") {
            opt.force = true;
        } else if (a == "--out" && opt.command == "preview" && i + 1 < args.size()) {
            opt.out = args[++i];
            have_out = true;
        } else if (a.starts_with("--out=") && opt.command == "preview") {
            opt.out = a.substr(6);
            have_out = true;
        } else if (a.starts_with("--")) {
            std::fprintf(stderr, "glimmer_gallery: unknown option %s for %s\n", printable(a).c_str(),
                         opt.command.c_str());
            return 2;
        } else {
            opt.names.push_back(a);
        }
    }
    if (opt.command == "preview" && (!have_out || opt.out.empty())) {
        std::fprintf(stderr, "glimmer_gallery: preview needs --out DIR\n");
        return 2;
    }

    struct stat st {};
    if (::stat(opt.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "glimmer_gallery: %s is not a directory\n", opt.dir.c_str());
        return 2;
    }
    DosFiles files(opt.dir, [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    try {
        if (opt.command == "list" && opt.names.empty()) return cmd_list(files);
        if (opt.command == "check" && opt.names.empty()) return cmd_check(files);
        if (opt.command == "add" && !opt.names.empty()) return cmd_add(files, opt.names, opt.force);
        if (opt.command == "preview") return cmd_preview(files, opt.names, opt.out);
        if (opt.command == "remove" && !opt.names.empty()) return cmd_remove(files, opt.names);
    } catch (const DoorError& e) {
        std::fprintf(stderr, "glimmer_gallery: %s (error %d)\n", e.what(), e.code);
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
