#include "calendar_day.h"

#include "local_day.h"

namespace {

// The proleptic Gregorian calendar in whole days, after H. Hinnant's
// days_from_civil and civil_from_days; March first, so leap days come last.
int serial_of(int year, int month, int day)
{
    year -= month <= 2;
    int era = (year >= 0 ? year : year - 399) / 400;
    int year_of_era = year - era * 400;
    int day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

Civil civil_of(int serial)
{
    serial += 719468;
    int era = (serial >= 0 ? serial : serial - 146096) / 146097;
    int day_of_era = serial - era * 146097;
    int year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int shifted_month = (5 * day_of_year + 2) / 153;
    int day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    int month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    return {year_of_era + era * 400 + (month <= 2), month, day};
}

} // namespace

CalendarDay::CalendarDay(int serial) : m_nSerial(serial) {}

CalendarDay CalendarDay::of(const daylog::DayDate& date)
{
    return of(date.year(), date.month(), date.day());
}

CalendarDay CalendarDay::of(int year, int month, int day)
{
    return CalendarDay(serial_of(year, month, day));
}

CalendarDay CalendarDay::local(std::time_t when)
{
    return of(daylog::DayDate::local(when));
}

daylog::DayDate CalendarDay::date() const
{
    return *daylog::DayDate::of(year(), month(), day());
}

int CalendarDay::year() const
{
    return civil_of(m_nSerial).year;
}

int CalendarDay::month() const
{
    return civil_of(m_nSerial).month;
}

int CalendarDay::day() const
{
    return civil_of(m_nSerial).day;
}

CalendarDay CalendarDay::plus(int days) const
{
    return CalendarDay(m_nSerial + days);
}

int CalendarDay::days_since(CalendarDay earlier) const
{
    return m_nSerial - earlier.m_nSerial;
}

int CalendarDay::weekday() const
{
    // 1970-01-01 was a Thursday.
    int from_monday = (m_nSerial + 3) % 7;
    return (from_monday < 0 ? from_monday + 7 : from_monday) + 1;
}

std::time_t CalendarDay::at(int elapsed) const
{
    return daylog::LocalDay(date()).start() + elapsed;
}
