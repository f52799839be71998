#include "day_date.h"

#include <cstdio>

namespace daylog {

namespace {

bool all_digits(std::string_view text)
{
    return text.find_first_not_of("0123456789") == text.npos;
}

int number(std::string_view digits)
{
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

int days_in_month(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

DayDate::DayDate(int year, int month, int day) : m_nYear(year), m_nMonth(month), m_nDay(day) {}

std::optional<DayDate> DayDate::of(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return std::nullopt;
    return DayDate(year, month, day);
}

DayDate DayDate::local(std::time_t when)
{
    std::tm fields{};
    localtime_r(&when, &fields);
    return DayDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
}

std::optional<DayDate> DayDate::checked(std::string_view year, std::string_view month,
                                        std::string_view day)
{
    return of(number(year), number(month), number(day));
}

bool DayDate::has_date_form(std::string_view text)
{
    if (text.size() == 8)
        return all_digits(text);
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && all_digits(text.substr(0, 4)) &&
           all_digits(text.substr(5, 2)) && all_digits(text.substr(8, 2));
}

std::optional<DayDate> DayDate::parse(std::string_view text)
{
    if (!has_date_form(text))
        return std::nullopt;
    if (text.size() == 8)
        return checked(text.substr(0, 4), text.substr(4, 2), text.substr(6, 2));
    return checked(text.substr(0, 4), text.substr(5, 2), text.substr(8, 2));
}

std::optional<DayDate> DayDate::from_file_name(std::string_view name)
{
    if (name.size() != 12 || !name.ends_with(".csv"))
        return std::nullopt;
    return parse(name.substr(0, 8));
}

std::string DayDate::formatted(const char* format) const
{
    char text[32];
    snprintf(text, sizeof text, format, m_nYear, m_nMonth, m_nDay);
    return text;
}

std::string DayDate::compact() const
{
    return formatted("%04d%02d%02d");
}

std::string DayDate::iso() const
{
    return formatted("%04d-%02d-%02d");
}

int DayDate::year() const
{
    return m_nYear;
}

int DayDate::month() const
{
    return m_nMonth;
}

int DayDate::day() const
{
    return m_nDay;
}

} // namespace daylog
