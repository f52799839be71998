#include "period_page.h"

#include "html_page.h"
#include "page_parts.h"
#include "page_text.h"
#include "period_chart.h"

namespace {

std::string period_link(const Period& period, const std::string& text)
{
    return page::link(page::html_name(period.name()), text);
}

// Each cell with its heading, which a phone shows above it.
std::string cell(const std::string& label, const std::string& value)
{
    return "<td data-label=\"" + page::escaped(label) + "\">" + value + "</td>";
}

std::string summary_cells(const DaySummary& summary)
{
    std::string cells;
    for (size_t i = 0; i < station::kQuantityCount; i++) {
        const QuantitySummary& q = summary.quantity(i);
        std::string name = station::kQuantities[i].label() + " (" + station::kQuantities[i].unit + ") ";
        cells += cell(name + "最高", page::tenths(q.high.value)) + cell(name + "最低", page::tenths(q.low.value)) +
                 cell(name + "平均", page::tenths(q.mean));
    }
    return cells + cell("記録 (分)", std::to_string(summary.minutes()));
}

std::string table_head()
{
    std::string top = "<tr class=\"head\"><th rowspan=\"2\">日</th>", below = "<tr class=\"head\">";
    for (const station::Quantity& q : station::kQuantities) {
        top += "<th colspan=\"3\">" + q.label() + " (" + q.unit + ")</th>";
        below += "<th>最高</th><th>最低</th><th>平均</th>";
    }
    return top + "<th rowspan=\"2\">記録 (分)</th></tr>\n" + below + "</tr>\n";
}

} // namespace

PeriodPage::PeriodPage(const Period& period, const SitePlan& plan, DayBook& book)
    : m_period(period), m_plan(plan), m_book(book)
{
}

std::string PeriodPage::name() const
{
    return page::html_name(m_period.name());
}

std::string PeriodPage::chart_name() const
{
    return m_period.name() + ".svg";
}

// Today is still being logged: its figures are on its own page, and a
// week's or month's pages are written again only once it is over, not each
// minute. A day to come has no file unless the clock is behind the log.
PeriodPage::Standing PeriodPage::standing(CalendarDay day) const
{
    if (day == m_plan.today())
        return Standing::today;
    if (day > m_plan.today() && !m_book.has(day))
        return Standing::to_come;
    return Standing::past;
}

std::string PeriodPage::key() const
{
    std::string key;
    for (CalendarDay day : m_period.days())
        key += (standing(day) != Standing::today ? m_book.stamp(day) : m_book.has(day) ? "today" : "today-") + ";";
    for (const std::optional<Period>& other : {m_plan.before(m_period), m_plan.after(m_period)})
        key += (other ? other->name() : "-") + ";";
    for (const Period& other : m_plan.overlapping(m_period))
        key += other.name() + ";";
    return key;
}

std::string PeriodPage::neighbour(const std::optional<Period>& period, bool later) const
{
    return period ? page::step_link(page::html_name(period->name()), period->title(), later) : "";
}

std::vector<std::string> PeriodPage::links() const
{
    std::vector<std::string> links = {page::link("index.html", "現在")};
    for (const Period& other : m_plan.overlapping(m_period))
        links.push_back(period_link(other, other.title()));
    for (const std::string& link :
         {neighbour(m_plan.before(m_period), false), neighbour(m_plan.after(m_period), true)})
        if (!link.empty())
            links.push_back(link);
    return links;
}

std::vector<const DaySummary*> PeriodPage::summaries() const
{
    std::vector<const DaySummary*> summaries;
    for (CalendarDay day : m_period.days())
        summaries.push_back(standing(day) == Standing::past && m_book.has(day) ? &m_book.summary(day) : nullptr);
    return summaries;
}

std::string PeriodPage::row(CalendarDay day) const
{
    std::string label = page::short_day(day);
    if (standing(day) == Standing::to_come)
        return "<tr><th>" + label + "</th><td class=\"later\" colspan=\"10\">これから</td></tr>\n";
    if (standing(day) == Standing::today)
        return "<tr><th>" +
               (m_book.has(day) ? page::link(page::html_name(SitePlan::day_name(day)), label) : label) +
               "</th><td class=\"later\" colspan=\"10\">今日はまだ途中です (値は今日のページに)</td></tr>\n";
    if (!m_book.has(day))
        return "<tr><th>" + label + "</th><td class=\"none\" colspan=\"10\">データなし</td></tr>\n";
    const DaySummary& summary = m_book.summary(day);
    std::string cells = summary.has_samples()
                            ? summary_cells(summary)
                            : "<td class=\"none\" colspan=\"10\">" + page::no_data(summary) + "</td>";
    return "<tr><th>" + page::link(page::html_name(SitePlan::day_name(day)), label) + "</th>" +
           cells + "</tr>\n";
}

std::string PeriodPage::table() const
{
    std::string html = "<div class=\"wide\"><table class=\"days\">\n" + table_head();
    for (CalendarDay day : m_period.days())
        html += row(day);
    return html + "</table></div>\n";
}

std::string PeriodPage::html() const
{
    std::string title = m_period.title();
    if (m_period.kind() == Period::Kind::week)
        title += " (" + page::short_day(m_period.first()) + "〜" + page::short_day(m_period.last()) +
                 ")";
    HtmlPage html(title);
    html.nav(links());
    html.add(page::chart(chart_name(), title + "の日ごとの最高、最低、平均", "period",
                          PeriodChart::kWidth, PeriodChart::kHeight));
    html.add(table());
    return html.text();
}

std::string PeriodPage::svg() const
{
    return PeriodChart(m_period, summaries()).svg();
}
