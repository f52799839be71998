#include "report_state.h"

ReportState::ReportState(std::string origin) : m_origin(std::move(origin)) {}

// Lines "name<TAB>key" after the origin; names and keys hold no tab or newline.
void ReportState::parse(std::string_view text)
{
    std::string head = m_origin + "\n";
    if (!text.starts_with(head))
        return;
    text.remove_prefix(head.size());
    for (size_t end; (end = text.find('\n')) != text.npos; text.remove_prefix(end + 1)) {
        std::string_view line = text.substr(0, end);
        size_t tab = line.find('\t');
        if (tab != line.npos)
            m_keys[std::string(line.substr(0, tab))] = line.substr(tab + 1);
    }
}

std::string ReportState::text() const
{
    std::string text = m_origin + "\n";
    for (const auto& [name, key] : m_keys)
        text += name + "\t" + key + "\n";
    return text;
}

bool ReportState::matches(const std::string& name, const std::string& key) const
{
    auto found = m_keys.find(name);
    return found != m_keys.end() && found->second == key;
}

void ReportState::set(const std::string& name, const std::string& key)
{
    m_keys[name] = key;
}

const std::map<std::string, std::string>& ReportState::files() const
{
    return m_keys;
}
