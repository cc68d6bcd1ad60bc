// The DOS ANSI console driver: interprets the "CONS:" byte stream onto the PC screen.
// Keeps its parse state across writes, so a sequence split over two writes works.
//
// Understood: ESC[row;colH and f, A B C D (with and without counts, stopping at the
// screen's edges, and at the text window's top and bottom while the cursor is inside
// it), s u, J (2J clears all 25 rows and homes; 0J and 1J clear after/before the cursor),
// K (0 to the end of the line, 1 from its start, 2 all of it), m with 0 1 4 5 7 8 22 24
// 25 27 28 30-37 39 40-47 49; h and l are accepted and ignored. Anything else, and any
// malformed sequence, is swallowed whole. BEL rings the screen's bell, BS moves left
// (not destructive), TAB moves to the next multiple-of-8 column, CR to column 1, LF one
// row down; every other byte is a glyph in the driver's own attribute.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace gw {

class AnsiConsole final : public ScreenStream {
public:
    explicit AnsiConsole(PcScreen& screen) : screen_(screen) {}
    // Its bytes still kept by the screen go on it while the driver is there to read them.
    ~AnsiConsole() { screen_.settle(); }
    AnsiConsole(const AnsiConsole&) = delete;
    AnsiConsole& operator=(const AnsiConsole&) = delete;
    // The bytes take their turn among the screen's changes (see PcScreen).
    void write(std::string_view bytes) { screen_.write_stream(*this, bytes); }
    // The driver's own current attribute (set by SGR).
    uint8_t attribute() const {
        screen_.settle();
        return attr_;
    }
    // Sets the driver's colours from an attribute byte (reverse and concealed off).
    void set_attribute(uint8_t a);
    // Forgets a half-received sequence and resets colours (like a fresh driver).
    void reset();

private:
    // Interprets the bytes onto the screen, when their turn comes.
    void apply(std::string_view bytes) override;

    enum class State : uint8_t { Text, Escape, Csi };
    static constexpr int kMaxParams = 16;

    void control(uint8_t c);
    const uint8_t* whole_sequence(const uint8_t* p, const uint8_t* end);
    void csi_byte(uint8_t c);
    void dispatch(uint8_t final);
    void sgr();
    int param(int i, int dflt) const;

    PcScreen& screen_;
    uint8_t attr_ = 0x07;
    // SGR state packed in a word (fg, bg, bold, blink, reverse, concealed); attr_ is
    // derived from it.
    uint16_t sgr_ = 7;

    State state_ = State::Text;
    std::array<int, kMaxParams> params_{};
    int nparams_ = 0;        // parameters seen so far (the one being read counts)
    bool private_ = false;   // '?', '=', '<' or '>' prefix: h/l modes only
    bool bad_ = false;       // malformed so far: swallow up to the final byte
    int saved_row_ = 1, saved_col_ = 1;
};

}  // namespace gw
