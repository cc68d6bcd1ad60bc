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
};

class RealClock final : public Clock {
public:
    DateTime now() const override;
    void sleep_ms(int64_t ms) override;
    int64_t monotonic_ms() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(DateTime start);
    DateTime now() const override;
    void sleep_ms(int64_t ms) override { advance_ms(ms); }
    int64_t monotonic_ms() const override { return elapsed_ms_; }
    void advance_ms(int64_t ms);
    void set(DateTime t);

private:
    DateTime start_;
    int64_t elapsed_ms_ = 0;
    int64_t set_at_ms_ = 0;  // elapsed_ms_ when start_ was last set
};

// One PC clock tick is 1/18.2 second.
inline constexpr double kTickMs = 1000.0 / 18.2;

}  // namespace gw
