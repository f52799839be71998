#include "index_page.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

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

// The station's second 0 against a clock a little behind is "now"; a
// reading later than this is not.
const std::time_t kAheadSeconds = 60;

const char kStopped[] = "観測が止まっているか、センサーが故障しているかもしれません。";
const char kClockBehind[] =
    "この機器の時計が記録より遅れています (時計の電池がないと、停電のあとで時刻が戻ります)。";

} // namespace

IndexPage::IndexPage(const SitePlan& plan, DayBook& book, std::time_t now)
    : m_plan(plan), m_book(book), m_now(now)
{
}

// The newest reading that is not ahead of the clock, and the newest that is
// (a clock set back after it ran ahead, a day file from elsewhere): that one
// is no "now". Its samples let go of, a day partly ahead is read again.
void IndexPage::find_latest(std::optional<Reading>& latest, std::optional<Reading>& ahead) const
{
    const std::set<CalendarDay>& days = m_plan.days();
    for (auto day = days.end(); day != days.begin() && !latest;) {
        const DaySummary& summary = m_book.summary(*--day);
        if (!summary.has_samples())
            continue;
        const auto before_clock = [&](const daylog::Sample& s) { return day->at(s.elapsed) < m_now + kAheadSeconds; };
        if (before_clock(summary.last())) {
            latest = Reading{*day, summary.last()};
            break;
        }
        if (!ahead)
            ahead = Reading{*day, summary.last()};
        const DaySummary again = DaySummary::read(m_book.path(*day));
        const std::vector<daylog::Sample>& samples = again.samples();
        if (auto found = std::find_if(samples.rbegin(), samples.rend(), before_clock); found != samples.rend())
            latest = Reading{*day, *found};
    }
}

std::string IndexPage::latest_of(const Reading& latest) const
{
    const daylog::Sample& sample = latest.sample;
    std::time_t seconds = m_now - latest.day.at(sample.elapsed);
    std::string html;
    if (seconds > kStaleSeconds)
        html += "<p class=\"notice\">最新の記録は" + age(seconds) + "のものです。" + kStopped +
                "</p>\n";
    std::tm clock;
    localtime_r(&m_now, &clock);
    html += "<p>時刻 " + page::moment_element(latest.day, sample.second, "latest") + " (<span class=\"age\">" +
            age(seconds) + "</span>の記録)<br>このページの作成 " +
            page::moment_element(CalendarDay::local(m_now), clock.tm_hour * 3600 + clock.tm_min * 60, "written") +
            "</p>\n<table class=\"now\">\n";
    for (const station::Quantity& quantity : station::kQuantities)
        html += now_row(quantity, sample);
    return html + "</table>\n";
}

std::string IndexPage::ahead_of(const Reading& ahead) const
{
    const std::string file = std::filesystem::path(m_book.path(ahead.day)).filename().string();
    return "<p class=\"notice\">" + page::escaped(file) + " には" +
           age(m_now - ahead.day.at(ahead.sample.elapsed)) + "の記録があり、最新の記録とはしていません。" +
           kClockBehind + "</p>\n";
}

std::string IndexPage::latest() const
{
    std::optional<Reading> latest, ahead;
    find_latest(latest, ahead);
    std::string html = "<h2>最新の記録</h2>\n";
    if (ahead)
        html += ahead_of(*ahead);
    if (!latest)
        return html + "<p class=\"notice\">記録がありません。" + kStopped + "</p>\n";
    return html + latest_of(*latest);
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
    html.add(latest());
    html.add(today(has_chart, chart_error));
    html.add(archive());
    return html.text();
}
