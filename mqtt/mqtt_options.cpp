#include "mqtt_options.h"

#include "mqtt_config.h"

MqttOptions::MqttOptions() : CommandLine{{'c', "config", "a file name"}, {0, "forget", "a station"}} {}

MqttOptions::Parsed MqttOptions::parse(int argc, char** argv)
{
    const Parsed parsed = CommandLine::parse(argc, argv, [&](const cli::Option& option, const char* value) {
        if (option.letter == 'c')
            m_config = value;
        else if (!*value)
            return fail("option --forget needs a station");
        else
            m_forget = value;
        return true;
    });
    if (parsed == Parsed::run && !operands().empty())
        return refuse("unexpected argument " + operands()[0]);
    return parsed;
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
