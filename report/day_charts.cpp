#include "day_charts.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "gnuplot.h"
#include "plot_script.h"
#include "site_plan.h"
#include "title.h"

namespace {

const char kScript[] = "days.gp";
const char kLog[] = "gnuplot.log";

std::string title(CalendarDay day)
{
    return std::string(station::kTitle) + "  " + day.date().iso();
}

} // namespace

bool DayCharts::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

// Each day's script names its files relative to the day's folder; gnuplot
// goes into it for the day and forgets the day's settings after it.
bool DayCharts::add(CalendarDay day, const std::vector<daylog::Sample>& samples)
{
    if (!m_scratch.error().empty())
        return fail(m_scratch.error());
    std::string name = SitePlan::day_name(day);
    if (mkdir(m_scratch.file(name.c_str()).c_str(), 0700) != 0)
        return fail("cannot make " + m_scratch.file(name.c_str()) + ": " + strerror(errno));
    plot::PlotScript drawing(samples, title(day), day.date());
    std::string prefix = name + "/";
    if (!m_scratch.write((prefix + plot::PlotScript::kDataFile).c_str(), drawing.data()) ||
        !m_scratch.write((prefix + plot::PlotScript::kScriptFile).c_str(), drawing.svg_script()))
        return fail(m_scratch.error());
    m_script += "cd '" + name + "'\nload '" + plot::PlotScript::kScriptFile + "'\nreset\ncd '..'\n";
    return true;
}

bool DayCharts::empty() const
{
    return m_script.empty();
}

bool DayCharts::draw(plot::Interruption& interruption)
{
    if (empty())
        return true;
    if (!m_scratch.write(kScript, m_script))
        return fail(m_scratch.error());
    plot::Gnuplot gnuplot;
    return gnuplot.run(m_scratch.path(), kScript, kLog, interruption) || fail(gnuplot.error());
}

std::string DayCharts::picture(CalendarDay day) const
{
    return m_scratch.file((SitePlan::day_name(day) + "/" + plot::PlotScript::kSvgFile).c_str());
}

const std::string& DayCharts::error() const
{
    return m_error;
}
