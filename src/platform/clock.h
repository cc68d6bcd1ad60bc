// Time of day, date and sleeping. The real clock sleeps; the manual clock only
// advances when the door waits or sleeps, so a test can run hours in milliseconds.
#pragma once

#include <cstdint>
#include <string>

namespace gw {

struct DateTime {
    int year = 1996, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;

    int32_t seconds_of_day() const { return hour * 3600 + minute * 60 + second; }
    std::string clock_text() const;  // "HH:MM:SS"
    std::string date_text() const;   // "MM-DD-YYYY"
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
    // Sleeps the given number of milliseconds (manual clock: advances).
    virtual void sleep_ms(int64_t ms) = 0;
    // Milliseconds on a monotonic scale, for measuring waits.
    virtual int64_t monotonic_ms() const = 0;
    // The same scale read the cheap way, for what is read for every key (whole seconds of
    // idle time and time in the door): rounded up by the cheap clock's resolution, so it
    // is never behind monotonic_ms and a second ticks no later than on it (a wait that
    // ends at the second sees it), at most a few milliseconds earlier.
    virtual int64_t coarse_monotonic_ms() const { return monotonic_ms(); }
};

class RealClock final : public Clock {
public:
    DateTime now() const override;
    void sleep_ms(int64_t ms) override;
    int64_t monotonic_ms() const override;
    int64_t coarse_monotonic_ms() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(DateTime start);
    DateTime now() const override;
    void sleep_ms(int64_t ms) override { advance_ms(ms); }
    int64_t monotonic_ms() const override { return elapsed_ms_; }
    void advance_ms(int64_t ms);
    // Time passes until the wall clock reads t (nothing happens when t is not later).
    void advance_to(const DateTime& t);
    // The wall clock reads t from now on; the monotonic scale does not move.
    void set(DateTime t);
    // Steps the wall clock by whole seconds (back when negative), as NTP, a daylight-saving
    // change or a sysop setting the date would; the monotonic scale does not move.
    void step_wall(int64_t seconds);

private:
    DateTime start_;
    int64_t elapsed_ms_ = 0;
    int64_t set_at_ms_ = 0;  // elapsed_ms_ when start_ was last set
};

// The wall-clock time at which a run began, carried forward on the monotonic scale: it
// runs on evenly whatever NTP, a daylight-saving change or a sysop setting the date do to
// the wall clock. The door measures idle time and time in the door on it; what it shows
// and writes back reads the wall clock.
class RunClock {
public:
    explicit RunClock(const Clock& clock);
    // The date and time of day the wall clock would read had nobody stepped it.
    DateTime now() const;
    // Whole seconds on this scale (since 1970): never smaller than an earlier reading, and
    // counting on across midnight. They tick when the wall clock's seconds did at the start
    // (read on the coarse clock: a tick may come a few milliseconds early, never late).
    int64_t seconds() const;

private:
    int64_t now_ms() const;

    const Clock& clock_;
    int64_t start_wall_ms_;
    int64_t start_monotonic_ms_;
};

// One PC clock tick is 1/18.2 second.
inline constexpr double kTickMs = 1000.0 / 18.2;

}  // namespace gw
