#include "table.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

// Columns are padded by characters, not bytes, for the odd multiplication sign.
size_t width(const std::string& text)
{
    return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
}

std::string padded(const std::string& text, size_t columns)
{
    return text + std::string(columns > width(text) ? columns - width(text) : 0, ' ');
}

} // namespace

void Table::add(TableRow row)
{
    m_rows.push_back(std::move(row));
}

void Table::print(std::ostream& out) const
{
    std::vector<TableRow> rows{{"figure", "sorami", "beside it", "ratio", "took", ""}};
    rows.insert(rows.end(), m_rows.begin(), m_rows.end());
    const std::string TableRow::*const columns[] = {&TableRow::figure, &TableRow::sorami,
                                                    &TableRow::beside, &TableRow::ratio};
    size_t widths[4] = {};
    for (const TableRow& row : rows)
        for (int i = 0; i < 4; ++i)
            widths[i] = std::max(widths[i], width(row.*columns[i]));
    for (const TableRow& row : rows) {
        for (int i = 0; i < 4; ++i)
            out << padded(row.*columns[i], widths[i]) << "  ";
        out << row.took << '\n';
        if (!row.how.empty())
            out << "    " << row.how << '\n';
    }
}

std::string fixed(double value, int decimals)
{
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string seconds(double value)
{
    return fixed(value, 1) + " s";
}
