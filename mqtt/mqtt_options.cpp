#include "mqtt_options.h"

#include "mqtt_config.h"

MqttOptions::MqttOptions() : m_line{{'c', "config", "a file name"}, {0, "forget", "a station"}} {}

MqttOptions::Parsed MqttOptions::parse(int argc, char** argv)
{
    const Parsed parsed = m_line.parse(argc, argv, [&](const cli::Option& option, const char* value) {
        if (option.letter == 'c')
            m_config = value;
        else if (!*value)
            return m_line.fail("option --forget needs a station");
        else
            m_forget = value;
        return true;
    });
    if (parsed == Parsed::run && !m_line.operands().empty())
        return m_line.refuse("unexpected argument " + m_line.operands()[0]);
    return parsed;
}

const std::string& MqttOptions::error() const
{
    return m_line.error();
}

const std::string& MqttOptions::config() const
{
    static const std::string default_path = MqttConfig::kDefaultPath;
    return m_config.empty() ? default_path : m_config;
}

const std::string& MqttOptions::forget() const
{
    return m_forget;
}

bool MqttOptions::config_required() const
{
    return !m_config.empty();
}
