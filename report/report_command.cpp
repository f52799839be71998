#include "report_command.h"

#include <cstdio>
#include <ctime>

#include "day_book.h"
#include "site_builder.h"
#include "site_folder.h"

namespace {

const char kUsage[] =
    "Usage: sorami-report [--log-dir DIR] [--out DIR]\n"
    "Writes a static web site of the Sorami weather station's day files: the\n"
    "weather now, a page a day, a week and a month, plain HTML and SVG. A run\n"
    "rewrites only what changed since the last one.\n"
    "\n"
    "  -l, --log-dir DIR  the day files (default /home/pi/weather)\n"
    "  -o, --out DIR      the site (default DIR/report of the log folder)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "A day file that cannot be read makes its day \"no data\", with the reason.\n"
    "Exit status: 0 written, 1 something could not be read, drawn or written\n"
    "(the rest of the site is written all the same), 2 bad usage.\n";

} // namespace

ReportCommand::ReportCommand() : m_program("sorami-report", kUsage) {}

int ReportCommand::run(int argc, char** argv)
{
    if (std::optional<int> status = m_program.settle(m_options.parse(argc, argv), m_options.error()))
        return *status;
    return m_interruption.exit_status(report());
}

int ReportCommand::report()
{
    SiteFolder site(m_options.out());
    if (!site.open()) {
        m_program.tell(site.error());
        return kTrouble;
    }
    DayBook book(m_options.log_dir());
    bool listed = book.scan();
    if (!listed)
        m_program.tell(book.error());
    SiteBuilder builder(book, site, std::time(nullptr), m_interruption);
    bool built = builder.build();
    for (const std::string& problem : builder.problems())
        m_program.tell(problem);
    return listed && built ? kDone : kTrouble;
}
