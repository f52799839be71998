// Reading what a program wrote: a file whole, and a day log's CR LF lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The whole file; empty when it cannot be read.
inline std::string read_whole_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a text whose lines end in CR LF, without their ends; a last
// line without its end is one too.
inline std::vector<std::string> crlf_lines(std::string_view text)
{
    std::vector<std::string> lines;
    for (size_t end; (end = text.find("\r\n")) != text.npos; text.remove_prefix(end + 2))
        lines.emplace_back(text.substr(0, end));
    if (!text.empty())
        lines.emplace_back(text);
    return lines;
}
