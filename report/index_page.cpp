#include "index_page.h"

#include <cstdio>

#include "day_page.h"
#include "day_chart.h"
#include "html_page.h"
#include "page_parts.h"
#include "page_text.h"
#include "title.h"

namespace {

const int kRecentDays = 7;

// "5分", "18時間31分", "6日" for a span of seconds of 0 or more.
std::string span(std::time_t seconds)
{
    std::time_t minutes = seconds / 60;
    if (minutes < 60)
        return std::to_string(minutes) + "分";
    if (minutes < 24 * 60)
        return std::to_string(minutes / 60) + "時間" + std::to_string(minutes % 60) + "分";
    return std::to_string(minutes / (24 * 60)) + "日";
}

std::string age(std::time_t seconds)
{
    return seconds < 0 ? "今の時刻より" + span(-seconds) + "後" : span(seconds) + "前";
}

std::string now_row(const station::Quantity& quantity, const daylog::Sample& sample)
{
    return "<tr><th>" + quantity.label() + "</th><td>" + page::tenths(sample.*quantity.value) +
           " " + quantity.unit + "</td></tr>\n";
}

const char kStopped[] = "観測が止まっているか、センサーが故障しているかもしれません。";
const char kClockBehind[] =
    "この機器の時計が記録より遅れています (時計の電池がないと、停電のあとで時刻が戻ります)。";

} // namespace

IndexPage::IndexPage(const SitePlan& plan, DayBook& book, std::time_t now)
    : m_plan(plan), m_book(book), m_now(now)
{
}

// The last day whose file holds a reading, ahead of the clock or not: a
// clock stepped back leaves the newest readings in the future.
std::optional<CalendarDay> IndexPage::latest_day() const
{
    const std::set<CalendarDay>& days = m_plan.days();
    for (auto day = days.end(); day != days.begin();)
        if (m_book.summary(*--day).has_samples())
            return *day;
    return std::nullopt;
}

std::string IndexPage::latest_of(CalendarDay day) const
{
    const daylog::Sample& sample = m_book.summary(day).last();
    std::time_t seconds = m_now - day.at(sample.elapsed);
    std::string html;
    if (seconds > kStaleSeconds)
        html += "<p class=\"notice\">最新の記録は" + age(seconds) + "のものです。" + kStopped +
                "</p>\n";
    // A minute ahead is the station's second 0 against a clock a little behind.
    if (seconds < -60)
        html += "<p class=\"notice\">最新の記録は" + age(seconds) + "のものです。" + kClockBehind +
                "</p>\n";
    std::tm clock;
    localtime_r(&m_now, &clock);
    html += "<p>時刻 " + page::moment_element(day, sample.second, "latest") + " (<span class=\"age\">" +
            age(seconds) + "</span>の記録)<br>このページの作成 " +
            page::moment_element(CalendarDay::local(m_now), clock.tm_hour * 3600 + clock.tm_min * 60, "written") +
            "</p>\n<table class=\"now\">\n";
    for (const station::Quantity& quantity : station::kQuantities)
        html += now_row(quantity, sample);
    return html + "</table>\n";
}

std::string IndexPage::latest() const
{
    std::optional<CalendarDay> day = latest_day();
    std::string html = "<h2>最新の記録</h2>\n";
    if (!day)
        return html + "<p class=\"notice\">記録がありません。" + kStopped + "</p>\n";
    return html + latest_of(*day);
}

std::string IndexPage::today(bool has_chart, const std::string& chart_error) const
{
    CalendarDay today = m_plan.today();
    std::string html = "<h2>今日 " + page::short_day(today) + "</h2>\n";
    if (!m_plan.has(today))
        return html + "<p class=\"none\">データなし: 今日の記録はまだありません</p>\n";
    if (!chart_error.empty())
        html += "<p class=\"notice\">" + page::escaped(chart_error) + "</p>\n";
    if (has_chart)
        html += page::chart(DayPage::chart_name(today), "今日の温度、湿度、気圧", "day", DayChart::kWidth,
                            DayChart::kHeight);
    return html + page::stats_table(m_book.summary(today)) + page::day_facts(m_book.summary(today));
}

std::string IndexPage::archive() const
{
    CalendarDay today = m_plan.today();
    Period week = Period::week_of(today), month = Period::month_of(today);
    std::string html = "<h2>これまでの記録</h2>\n<p>" +
                       page::link(page::html_name(week.name()), "今週 (" + week.title() + ")") +
                       " · " +
                       page::link(page::html_name(month.name()), "今月 (" + month.title() + ")") +
                       "</p>\n<ul class=\"links\">\n";
    for (int back = 0; back < kRecentDays; back++) {
        CalendarDay day = today.plus(-back);
        std::string label = page::short_day(day);
        std::string item = m_plan.has(day)
                               ? page::link(page::html_name(SitePlan::day_name(day)), label)
                               : label + " データなし";
        html += "<li>" + item + "</li>\n";
    }
    html += "</ul>\n<p>月ごと:";
    std::vector<Period> months = m_plan.months();
    for (auto month = months.rbegin(); month != months.rend(); ++month)
        html.append(" ").append(page::link(page::html_name(month->name()), month->title()));
    return html + "</p>\n";
}

std::string IndexPage::html(bool has_chart, const std::string& chart_error) const
{
    HtmlPage html(station::kTitle);
    html.reload_each_minute(); // the only page that every run writes
    html.add(latest());
    html.add(today(has_chart, chart_error));
    html.add(archive());
    return html.text();
}
