#include "mqtt_options.h"

#include <getopt.h>

#include "mqtt_config.h"

MqttOptions::Parsed MqttOptions::fail(std::string reason)
{
    m_error = std::move(reason);
    return Parsed::error;
}

MqttOptions::Parsed MqttOptions::parse(int argc, char** argv)
{
    static const option longs[] = {{"config", required_argument, nullptr, 'c'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":c:h", longs, nullptr)) != -1;) {
        if (c == 'h')
            return Parsed::help;
        if (c == 'V')
            return Parsed::version;
        if (c == 'c')
            m_config = optarg;
        else if (c == ':')
            return fail(std::string("option ") + argv[optind - 1] + " needs a file name");
        else
            return fail(std::string("unknown option ") + argv[optind - 1]);
    }
    if (optind < argc)
        return fail(std::string("unexpected argument ") + argv[optind]);
    return Parsed::run;
}

const std::string& MqttOptions::error() const
{
    return m_error;
}

const std::string& MqttOptions::config() const
{
    static const std::string default_path = MqttConfig::kDefaultPath;
    return m_config.empty() ? default_path : m_config;
}

bool MqttOptions::config_required() const
{
    return !m_config.empty();
}
