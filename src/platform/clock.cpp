/*
 * Turns dates into one count of milliseconds since 1970 and back, and has the clocks do their sums
 * on that count. The real clock asks the system for each reading, while the manual clock adds the
 * time elapsed since its last setting to a stored start. The run clock takes one wall reading when
 * built and afterwards adds only monotonic differences to it.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

namespace gw {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms);
// the manual clock counts in these so that days, months and years roll over exactly.
constexpr int64_t days_from_civil(int64_t y, int m, int d) {
    // Years run from March here, so a leap day is the last day of its year; January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399: year -1 gives era -1
    // and yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the shifted year is 1969: era 4, yoe 369, doy 306, doe 135080, and 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

constexpr void civil_from_days(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr int64_t kMsPerDay = 86'400'000;

int64_t to_ms(const DateTime& t) {
    return days_from_civil(t.year, t.month, t.day) * kMsPerDay +
           ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

DateTime from_ms(int64_t ms) {
    int64_t days = ms / kMsPerDay;
    int64_t rest = ms % kMsPerDay;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest: -1 ms becomes
    // day -1 at 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    DateTime t;
    civil_from_days(days, t.year, t.month, t.day);
    t.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.second = static_cast<int>(rest % 60);
    rest /= 60;
    t.minute = static_cast<int>(rest % 60);
    t.hour = static_cast<int>(rest / 60);
    return t;
}

}  // namespace

std::string DateTime::clock_text() const {
    char buf[16];
    // The remainders hold each field to its width; a year of 12024 prints as 2024.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
    return buf;
}

std::string DateTime::date_text() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
    return buf;
}

DateTime RealClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    DateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
    t.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
    return t;
}

void RealClock::sleep_ms(int64_t ms) {
    if (ms <= 0) return;
    // The nanosecond part must stay below one second, hence the split: 2500 ms is 2 s and
    // 500,000,000 ns.
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1'000'000)};
    timespec rem{};
    // A signal (SIGWINCH, SIGCHLD) must not cut the pause short.
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

int64_t RealClock::monotonic_ms() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int64_t RealClock::coarse_monotonic_ms() const {
    static const int64_t resolution_ms = [] {
        timespec res{};
        if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return int64_t{10};
        // Rounded up to a whole millisecond, so the amount added below is never less than the
        // clock's real step.
        return static_cast<int64_t>(res.tv_sec) * 1000 + (res.tv_nsec + 999'999) / 1'000'000;
    }();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000 + resolution_ms;
}

ManualClock::ManualClock(DateTime start) : start_(start) {}

DateTime ManualClock::now() const { return from_ms(to_ms(start_) + (elapsed_ms_ - set_at_ms_)); }

void ManualClock::advance_ms(int64_t ms) {
    if (ms > 0) elapsed_ms_ += ms;
}

// A t that is not later gives a difference of zero or less, which advance_ms ignores.
void ManualClock::advance_to(const DateTime& t) { advance_ms(to_ms(t) - to_ms(now())); }

void ManualClock::set(DateTime t) {
    // The time of day jumps; the monotonic scale keeps running forward.
    start_ = t;
    set_at_ms_ = elapsed_ms_;
}

void ManualClock::step_wall(int64_t seconds) { set(from_ms(to_ms(now()) + seconds * 1000)); }

RunClock::RunClock(const Clock& clock)
    : clock_(clock), start_wall_ms_(to_ms(clock.now())), start_monotonic_ms_(clock.monotonic_ms()) {}

int64_t RunClock::now_ms() const {
    return start_wall_ms_ + (clock_.monotonic_ms() - start_monotonic_ms_);
}

DateTime RunClock::now() const { return from_ms(now_ms()); }

int64_t RunClock::seconds() const {
    const int64_t ms = start_wall_ms_ + (clock_.coarse_monotonic_ms() - start_monotonic_ms_);
    // Division alone would round up below zero: -1 ms gives 0 - 1 = -1, while -1000 ms has no
    // remainder and stays -1.
    return ms / 1000 - (ms % 1000 < 0);  // whole seconds, also before 1970
}

}  // namespace gw
