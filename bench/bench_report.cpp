// bench_report: what sorami-report costs on a year of day files of the
// simulated weather, the first run and a run after one new minute; printed,
// and taken into bench_station's table.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include "child_process.h"
#include "day_files.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const int kDays = 365;

CivilDay local_day(std::time_t when)
{
    std::tm fields;
    localtime_r(&when, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

int minute_of(std::time_t when)
{
    std::tm fields;
    localtime_r(&when, &fields);
    return fields.tm_hour * 60 + fields.tm_min;
}

double cpu_of_children()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::map<std::string, std::pair<ino_t, long>> marks(const fs::path& dir)
{
    std::map<std::string, std::pair<ino_t, long>> result;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        struct stat info;
        if (stat(entry.path().c_str(), &info) == 0)
            result[entry.path().filename()] = {info.st_ino, info.st_mtim.tv_nsec};
    }
    return result;
}

struct RunCost {
    double seconds;
    double cpu;
    int written;
    int status;
};

RunCost run_report(const fs::path& log, const fs::path& out)
{
    const auto before = fs::exists(out) ? marks(out) : decltype(marks(out)){};
    const double cpu = cpu_of_children();
    const auto start = std::chrono::steady_clock::now();
    ChildProcess report({SORAMI_REPORT, "--log-dir", log.string(), "--out", out.string()});
    const int status = report.wait(std::chrono::minutes(30)).value_or(-1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int written = 0;
    for (const auto& [name, mark] : marks(out))
        written += !before.contains(name) || before.at(name) != mark;
    return {seconds, cpu_of_children() - cpu, written, status};
}

void print(const char* what, const RunCost& cost)
{
    printf("%s: %.3f s (CPU %.3f s, gnuplot included), %d files written, exit status %d\n", what,
           cost.seconds, cost.cpu, cost.written, cost.status);
}

} // namespace

int main()
{
    const ScratchFolder scratch("sorami-bench-report");
    const fs::path log = scratch.path() / "weather", out = log / "report";
    fs::create_directory(log);
    const DayFiles days(log);
    const std::time_t now = std::time(nullptr);
    const int minute = minute_of(now);
    // From noon, so that a change of clocks keeps to the day.
    const std::time_t noon = DayFiles::local_time(local_day(now), 12 * 60);
    for (int back = kDays - 1; back > 0; back--)
        days.write(local_day(noon - back * 24 * 3600));
    days.write(local_day(now), 0, minute);
    std::uintmax_t bytes = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(log))
        bytes += entry.is_regular_file() ? entry.file_size() : 0;
    printf("sorami-report over a year of day files: %d days, %.1f MB, in %s\n", kDays, bytes / 1e6,
           scratch.path().c_str());
    const RunCost first = run_report(log, out);
    print("first run", first);
    days.write(local_day(now), minute, minute + 1);
    const RunCost next = run_report(log, out);
    print("after one new minute", next);
    return first.status == 0 && next.status == 0 ? 0 : 1;
}
