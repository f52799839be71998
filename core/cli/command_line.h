// The command line of every program but the two windows: a table of
// options, -h/--help and -V/--version, the operands, and one way of naming
// what was wrong.
#ifndef SORAMI_CLI_COMMAND_LINE_H
#define SORAMI_CLI_COMMAND_LINE_H

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Option {
    char letter;           // its short form -x; 0 for a long one only
    const char* name;      // its long form --name
    const char* argument;  // what it takes ("a file name"); nullptr for none
};

class CommandLine {
public:
    enum class Parsed { run, help, version, error };
    // Called for each option given, with its argument or nullptr; false,
    // after fail(), when the option cannot be taken.
    using Handler = std::function<bool(const Option& option, const char* argument)>;

    CommandLine(std::initializer_list<Option> options);

    Parsed parse(int argc, char** argv, const Handler& on_option);
    bool fail(std::string reason);      // always false
    Parsed refuse(std::string reason);  // always error

    const std::string& error() const;
    const std::vector<std::string>& operands() const;
    // The table, -h and -V with it: what the help must list.
    const std::vector<Option>& options() const;

private:
    std::string short_options() const;
    const Option* find(int answer) const;

    std::vector<Option> m_options;
    std::vector<std::string> m_operands;
    std::string m_error;
};

// "program: message" on standard error, made printable.
void tell(const char* program, const std::string& message);

// A program's name, help and messages, on standard output and error.
class Program {
public:
    static constexpr int kBadUsage = 2;

    Program(const char* name, std::string usage);

    // Prints the help, the version or the usage error; nothing for a run.
    // The exit status when the program should end here.
    std::optional<int> settle(CommandLine::Parsed parsed, const std::string& error) const;
    void tell(const std::string& message) const;
    const char* name() const;

private:
    const char* m_name;
    std::string m_usage;
};

// Prints "<program> <version>" on stdout.
void print_version(const char* program);

} // namespace cli

#endif
