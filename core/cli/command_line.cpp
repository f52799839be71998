#include "command_line.h"

#include <cstdio>

#include <getopt.h>

#include "printable.h"

namespace cli {

namespace {

const Option kHelp{'h', "help", nullptr};
const Option kVersion{'V', "version", nullptr};

// Long options come back as their place in the table above 255, clear of
// every short letter.
const int kLongBase = 256;

// The option that getopt_long turned down, as it was written: a short one
// may sit inside a group ("-xy"), a long one may carry "=value".
std::string named(char** argv)
{
    if (optopt > 0 && optopt < kLongBase)
        return std::string("-") + char(optopt);
    const std::string word = argv[optind - 1];
    return word.starts_with("--") ? word.substr(0, word.find('=')) : word;
}

} // namespace

void print_version(const char* program)
{
    printf("%s %s\n", program, SORAMI_VERSION);
}

CommandLine::CommandLine(std::initializer_list<Option> options) : m_options(options)
{
    m_options.push_back(kHelp);
    m_options.push_back(kVersion);
}

std::string CommandLine::short_options() const
{
    std::string letters = ":";
    for (const Option& option : m_options)
        if (option.letter)
            letters += option.argument ? std::string{option.letter, ':'} : std::string{option.letter};
    return letters;
}

CommandLine::Parsed CommandLine::parse(int argc, char** argv, const Handler& on_option)
{
    std::vector<option> longs;
    for (size_t i = 0; i < m_options.size(); ++i)
        longs.push_back({m_options[i].name, m_options[i].argument ? required_argument : no_argument,
                         nullptr, kLongBase + int(i)});
    longs.push_back({nullptr, 0, nullptr, 0});
    const std::string letters = short_options();
    opterr = 0;
    optind = 0;  // a fresh scan, however often a program parses
    for (int c; (c = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr)) != -1;) {
        const Option* given = find(c == ':' ? optopt : c);
        if (!given)
            return refuse("unknown option " + named(argv));
        if (c == ':')
            return refuse("option " + named(argv) + " needs " + given->argument);
        if (given->letter == kHelp.letter)
            return Parsed::help;
        if (given->letter == kVersion.letter)
            return Parsed::version;
        if (!on_option(*given, given->argument ? optarg : nullptr))
            return Parsed::error;
    }
    m_operands.assign(argv + optind, argv + argc);
    return Parsed::run;
}

// By getopt_long's answer: a short letter, or a long option's place.
const Option* CommandLine::find(int answer) const
{
    for (size_t i = 0; i < m_options.size(); ++i)
        if (answer == kLongBase + int(i) || (answer > 0 && answer == m_options[i].letter))
            return &m_options[i];
    return nullptr;
}

CommandLine::Parsed CommandLine::refuse(std::string reason)
{
    fail(std::move(reason));
    return Parsed::error;
}

bool CommandLine::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

const std::string& CommandLine::error() const
{
    return m_error;
}

const std::vector<std::string>& CommandLine::operands() const
{
    return m_operands;
}

const std::vector<Option>& CommandLine::options() const
{
    return m_options;
}

Program::Program(const char* name, std::string usage) : m_name(name), m_usage(std::move(usage)) {}

std::optional<int> Program::settle(CommandLine::Parsed parsed, const std::string& error) const
{
    switch (parsed) {
    case CommandLine::Parsed::help:
        fputs(m_usage.c_str(), stdout);
        return 0;
    case CommandLine::Parsed::version:
        print_version(m_name);
        return 0;
    case CommandLine::Parsed::error:
        tell(error + " (see " + m_name + " --help)");
        return kBadUsage;
    case CommandLine::Parsed::run:
        break;
    }
    return std::nullopt;
}

void Program::tell(const std::string& message) const
{
    cli::tell(m_name, message);
}

void tell(const char* program, const std::string& message)
{
    fprintf(stderr, "%s: %s\n", program, printable(message).c_str());
}

const char* Program::name() const
{
    return m_name;
}

} // namespace cli
