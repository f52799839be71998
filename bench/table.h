// The benchmark's one table: a row a figure, with what ran beside it, the
// ratio, how long measuring it took, and how it was measured.
#ifndef SORAMI_BENCH_TABLE_H
#define SORAMI_BENCH_TABLE_H

#include <iosfwd>
#include <string>
#include <vector>

struct TableRow {
    std::string figure;
    std::string sorami;
    std::string beside;   // the peer's figure, or a second one
    std::string ratio;
    std::string took;
    std::string how;      // printed under the row
};

class Table {
public:
    void add(TableRow row);
    void print(std::ostream& out) const;

private:
    std::vector<TableRow> m_rows;
};

// Numbers as the table shows them.
std::string fixed(double value, int decimals);
std::string seconds(double value);   // "12.3 s"

#endif
