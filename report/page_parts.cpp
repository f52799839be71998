#include "page_parts.h"

#include "page_text.h"

namespace page {

namespace {

std::string extreme_cell(const Extreme& extreme)
{
    return "<td>" + tenths(extreme.value) + " <time>" + clock_time(extreme.second) + "</time></td>";
}

std::string stats_row(const station::Quantity& quantity, const QuantitySummary& summary)
{
    return "<tr><th>" + quantity.label() + " (" + quantity.unit + ")</th>" +
           extreme_cell(summary.high) + extreme_cell(summary.low) + "<td>" +
           tenths(summary.mean) + "</td></tr>\n";
}

} // namespace

std::string stats_table(const DaySummary& summary)
{
    if (!summary.has_samples())
        return "";
    std::string html = "<div class=\"wide\"><table class=\"stats\">\n"
                       "<tr><th></th><th>最高</th><th>最低</th><th>平均</th></tr>\n";
    for (size_t i = 0; i < station::kQuantityCount; i++)
        html += stats_row(station::kQuantities[i], summary.quantity(i));
    return html + "</table></div>\n";
}

std::string no_data(const DaySummary& summary)
{
    if (!summary.readable())
        return "データなし: " + escaped(summary.reason());
    return summary.has_samples() ? "" : "データなし: 読める記録の行がありません";
}

std::string day_facts(const DaySummary& summary)
{
    std::string html = summary.has_samples()
                           ? "<p>記録: <span class=\"minutes\">" + std::to_string(summary.minutes()) +
                                 "</span> / " + std::to_string(summary.minutes_of_day()) + " 分</p>\n"
                           : "<p class=\"none\">" + no_data(summary) + "</p>\n";
    if (summary.skipped() > 0)
        html += "<p class=\"skipped\">読み飛ばした行: " + escaped(summary.skip_note()) + "</p>\n";
    return html;
}

std::string chart(const std::string& file, const std::string& alt, const char* kind)
{
    return "<div class=\"wide\"><a href=\"" + escaped(file) + "\"><img class=\"chart " + kind +
           "\" src=\"" + escaped(file) + "\" alt=\"" + escaped(alt) + "\"></a></div>\n";
}

} // namespace page
